/*
 * Reads statistical files one after another and puts out their rows, one for each call of `run`. A
 * `StatFileParser` works on a thread of its own and fills `ring_`, from which `run` takes the
 * rows. `startFile` starts that thread and `endFile` joins it before the outcome is judged. The
 * first file fixes the output columns, and later ones are held against them. `ringGuard_` covers
 * the making, freeing and waking of the ring.
 */
#include "datasets/stat/read_stat_action.h"

#include <algorithm>

#include "action/settings.h"

namespace brisvane {
namespace {

constexpr ColumnMismatchWording kMismatchWording{
    .actionName = "readStat", .formatName = "statistical", .laterCountFirst = false};

constexpr int kLargestBufferSize = 1024;  // MiB

StatReaderSettings settingsFrom(const XMLNode& node) {
    // Without a format of its own, an action goes by the ending of its file name as written.
    StatReaderSettings defaults;
    const QString name = node.getAttribute("fileName").value_or(QString());
    for (const auto& [ending, format] : {std::pair(".sav", StatFormat::Sav), std::pair(".zsav", StatFormat::Sav),
                                         std::pair(".por", StatFormat::Por), std::pair(".dta", StatFormat::Dta)}) {
        // At most one ending can match: "data.zsav" does not end in ".sav", as a z stands before
        // the s, so it needs an entry of its own. A name with none of these endings keeps the
        // default format.
        if (name.endsWith(QLatin1String(ending), Qt::CaseInsensitive)) defaults.fileFormat = format;
    }
    return loadSettings(node, defaults);
}

// Relies on `Sas7bdat` and `Dta` being the lowest and highest values; a format added outside them
// would be refused by `init`.
bool isKnown(StatFormat format) { return format >= StatFormat::Sas7bdat && format <= StatFormat::Dta; }

}  // namespace

ReadStatAction::ReadStatAction(const XMLNode& node, GlobalParameters* parameters)
    : ReaderAction(node, parameters), settings_(settingsFrom(node)) {
    nbInputPins = settings_.fileNameFromPin ? 1 : 0;
}

// The reader thread uses members of this object, and destroying a `std::thread` that is still
// joinable ends the program. The ring is woken first, because a parser waiting on it would keep
// the join from returning.
ReadStatAction::~ReadStatAction() {
    wakeAll();
    joinReader();
}

void ReadStatAction::saveSettings(QTextStream& out, const QString& hostText) const {
    saveElement(out, hostText, 2.08, *this, settings_);
}

Status ReadStatAction::init() {
    setCompletion(0);
    if (!isKnown(settings_.fileFormat)) {
        return fail(formatMessage("ERROR: the fileFormat %1 of the statistical file '%2' is unknown\n",
                                  static_cast<int>(settings_.fileFormat), expandFile(settings_.fileName)));
    }
    if (!StatText::forEncoding(settings_.encoding.toStdString())) {
        return fail(formatMessage("Invalid character encoding (%1).", settings_.encoding));
    }
    // A `bufferSize` of 0 counts as 1 MiB and 5000 as 1024 MiB, so the shift gives at most 2^30
    // bytes.
    const auto megabytes = static_cast<std::size_t>(std::clamp(settings_.bufferSize, 1, kLargestBufferSize));
    const std::lock_guard lock(ringGuard_);
    ring_ = std::make_unique<RowRing>(megabytes << 20);
    return Status::Ok;
}

// The thread must be joined before anything is freed: the parser works with references to the ring
// and the labels, and the thread holds a bare pointer to the parser.
Status ReadStatAction::close() {
    wakeAll();
    joinReader();
    parser_.reset();
    {
        const std::lock_guard lock(ringGuard_);
        ring_.reset();
    }
    listed_ = false;
    files_ = {};
    labels_.clear();
    firstColumns_.reset();
    variableCount_ = 0;
    fileNameCell_ = {};
    return Status::Ok;
}

void ReadStatAction::wakeAll() {
    const std::lock_guard lock(ringGuard_);
    // There is no ring before `init` or after `close`. The lock keeps it from being freed during
    // the call.
    if (ring_) ring_->wake();
}

// No parser means that no file is open. The loop passes over files without rows until one gives a
// row, the list ends or something fails.
StepResult ReadStatAction::run() {
    if (!parser_ && !openNextFile()) return StepResult::Finished;
    for (;;) {
        const Cell* const cells = ring_->nextRow();
        // No row may mean the end of the file or a failed parse; `endFile` tells them apart by the
        // parser's outcome. It is also the way out when the run has been stopped.
        if (cells && isRunning()) {
            std::copy_n(cells, variableCount_, getOutputRowForOutputPin(0).getAllColForWrite().begin());
            setRowReadyForOutput(0);
            return StepResult::CallAgain;
        }
        if (failed(endFile()) || !openNextFile()) return StepResult::Finished;
    }
}

bool ReadStatAction::openNextFile() {
    if (!listed_ && failed(listFiles())) return false;
    if (!files_.advance()) return false;
    return !failed(startFile());
}

Status ReadStatAction::listFiles() {
    // Set before the attempt, so that a listing that failed is not tried again.
    listed_ = true;
    if (!settings_.fileNameFromPin) {
        files_ = FileList::matching(*this, settings_.fileName);
        return Status::Ok;
    }
    const OneRow* const first = getNextRowFromInPin(0);
    if (!first) return fail("ERROR: Cannot read the name of the stat file on input pin??");
    // The first row has already been taken from the pin, so it is handed on for its text to be
    // read too.
    files_ = FileList::named(*this, readColumnTexts(*this, 0, first));
    return Status::Ok;
}

// Expects the thread of the previous file to be joined, as `endFile` does, since ring and labels
// are used again.
Status ReadStatAction::startFile() {
    ring_->restart();
    const StatParseOptions options{.format = settings_.fileFormat,
                                   .extractLabels = settings_.extractLabels,
                                   .namesFromLabels = settings_.columnNamefromLabel,
                                   .fallbackEncoding = settings_.encoding.toStdString()};
    // For the first file the column pointer is null, so there is nothing to compare with.
    // `adoptColumns` fills `firstColumns_` only in that case, so the columns do not change under a
    // parser that compares against them.
    parser_ = std::make_unique<StatFileParser>(files_.currentPath(), options, *ring_, labels_,
                                               firstColumns_ ? &*firstColumns_ : nullptr, *globalParameters(),
                                               [this](float fraction) { setCompletion(files_.completion(fraction)); });
    reader_ = std::thread([parser = parser_.get()] { parser->parse(); });

    // What the parser has found is safe to read once it has published a row, or has ended.
    if (!ring_->waitForFirstRow()) {
        // A file without rows that was read to its end is no failure: its columns are still
        // adopted, and `run` then moves on to the next file.
        joinReader();
        if (parser_->outcome() != StatFileParser::Outcome::Read) return reportFailure(true);
    }
    return adoptColumns();
}

Status ReadStatAction::adoptColumns() {
    if (!firstColumns_) {
        firstColumns_ = parser_->columns();
        variableCount_ = firstColumns_->count();
        inform(formatMessage("Number of Rows in file '%2' is %1.", parser_->rowCount(), files_.currentPath()));
        // The file name column goes into a copy. In `firstColumns_` it would count as a variable
        // that later files lack.
        TableColumns declared = *firstColumns_;
        if (settings_.outputFilenames) declared.add("_Filename", MetaType::Text);
        declared.declareOn(getOutputRowForOutputPin(0));
    }
    if (settings_.outputFilenames) {
        fileNameCell_ = OwnedTextCell(files_.currentPath());
        // With 12 variables at 0 to 11 the file name stands at 12. `run` copies just
        // `variableCount_` cells and so leaves it alone.
        getOutputRowForOutputPin(0).setCol(variableCount_, fileNameCell_.cell());
    }
    return Status::Ok;
}

Status ReadStatAction::endFile() {
    ring_->wake();  // a file left early stops its parse
    joinReader();
    if (parser_->lostBytes()) {
        warn(formatMessage("ReadStat Warning: Invalid character found in file '%1'", files_.currentPath()));
    }
    // A stopped run counts as failed without a message, even if the parser had reached the end of
    // the file.
    const bool stopped = parser_->outcome() == StatFileParser::Outcome::Stopped || !isRunning();
    const Status status = stopped                                               ? Status::Failed
                          : parser_->outcome() == StatFileParser::Outcome::Read ? Status::Ok
                                                                                : reportFailure(false);
    // Freed last, since the warning, the outcome and `reportFailure` read from it.
    parser_.reset();
    return status;
}

// Turns the parser's outcome into a message and a status. Before the first row a library error is
// reported as a file that cannot be opened, with the library's reason ahead of it; later, reason
// and path share one message.
Status ReadStatAction::reportFailure(bool beforeFirstRow) {
    const QString path = files_.currentPath();
    switch (parser_->outcome()) {
        case StatFileParser::Outcome::Read:
        case StatFileParser::Outcome::Stopped:
            return Status::Failed;
        case StatFileParser::Outcome::ColumnsDiffer:
            return requireSameColumns(*this, *firstColumns_, parser_->columns(), path, kMismatchWording);
        case StatFileParser::Outcome::RowTooLarge:
            return fail(
                formatMessage("ERROR: a row of the statistical file '%1' is larger than the buffer of %2 MiB "
                              "(bufferSize)\n",
                              path, std::clamp(settings_.bufferSize, 1, kLargestBufferSize)));
        // Shows the size as clamped, which is the one that `init` gave the ring.
        case StatFileParser::Outcome::LibraryFailed:
            break;
    }
    const QString message = QString::fromLatin1(readstat_error_message(parser_->libraryError()));
    if (!beforeFirstRow) return fail(formatMessage("ReadStat ERROR: %1 (file '%2')", message, path));
    reportError(formatMessage("ReadStat ERROR: %1", message));
    return fail(formatMessage("ERROR: cannot open statistical file '%1'\n", path));
}

void ReadStatAction::joinReader() {
    // The test allows repeated calls, such as `close` after `endFile`: joining a thread that is
    // not joinable throws.
    if (reader_.joinable()) reader_.join();
}

}  // namespace brisvane
