/*
 * Reads a list of Parquet files one after another and puts out their rows, one per call of run.
 * The first call takes the inputs and opens the first file; later calls read on in the current
 * reader, and the end of a file leads to the next one. The first file that gives a row fixes the
 * columns, which later files must match. The reader is shared with the thread that asks for the
 * completion, so it is exchanged only in replaceReader, under the mutex.
 */
#include "datasets/parquet/read_parquet_action.h"

#include "action/missing_file.h"
#include "action/settings.h"

namespace brisvane {
namespace {

using Outcome = parquet::ParquetReader::Outcome;
using Selection = ParquetReaderSettings::Selection;

constexpr ColumnMismatchWording kMismatchWording{
    .actionName = "ReadParquet", .formatName = "Parquet", .laterCountFirst = true};
constexpr int kFileNamesRowStatus = 10;

ParquetReaderSettings loadReaderSettings(const XMLNode& node) {
    ParquetReaderSettings settings = loadSettings<ParquetReaderSettings>(node);
    // Text inside the element wins over the fileName setting.
    if (!node.getText().isEmpty()) settings.fileName = node.getText();
    return settings;
}

}  // namespace

ReadParquetAction::ReadParquetAction(const XMLNode& node, GlobalParameters* parameters)
    : ReaderAction(node, parameters), settings_(loadReaderSettings(node)) {
    // Column names come on pin 1, so choosing them from a pin needs two pins even when the file
    // name is a setting and pin 0 is not read.
    nbInputPins = settings_.columnSelection == Selection::FromPin ? 2 : settings_.fileNameFromPin ? 1 : 0;
}

void ReadParquetAction::saveSettings(QTextStream& out, const QString& hostText) const {
    saveElement(out, hostText, 2.08, *this, settings_);
}

Status ReadParquetAction::init() {
    files_ = {};
    started_ = false;
    replaceReader(false);
    return Status::Ok;
}

Status ReadParquetAction::close() {
    fileNameCell_ = {};
    columns_.reset();
    files_ = {};
    selection_.clear();
    unreadFiles_ = 0;
    started_ = false;
    replaceReader(false);
    return Status::Ok;
}

// With readerFile_ 1, fileCount_ 4 and a reader that is half done, this gives (0.5 + 1) / 4 =
// 0.375. The lock is held during the reader's own call, so the reader cannot be destroyed
// meanwhile.
float ReadParquetAction::computeCompletion() const {
    const std::lock_guard lock(readerMutex_);
    if (!reader_) return 1;
    return (reader_->computeCompletion() + static_cast<float>(readerFile_)) / static_cast<float>(fileCount_);
}

// The reader of the current file, if `withNew`. The completion asks it from another thread.
void ReadParquetAction::replaceReader(bool withNew) {
    auto reader = withNew ? std::make_unique<parquet::ParquetReader>() : nullptr;
    const std::lock_guard lock(readerMutex_);
    if (reader_) reader_->close();
    reader_ = std::move(reader);
    if (reader_) {
        // Copied under the lock so that computeCompletion need not touch files_, which run changes
        // without it.
        readerFile_ = files_.index();
        fileCount_ = files_.count();
    }
}

StepResult ReadParquetAction::run() {
    if (!started_) {
        started_ = true;
        return failed(takeInputs()) ? StepResult::Finished : nextFile();
    }
    // There is a reader here: CallAgain is returned only while a file that gave a row is open.
    const Outcome outcome = reader_->readRow();
    if (outcome != Outcome::Row) return endOfFile(outcome);
    setRowReadyForOutput(0);
    rowStatus = kFileNamesRowStatus;
    return StepResult::CallAgain;
}

// The column names of pin 1 and the file names of pin 0 or of the setting.
Status ReadParquetAction::takeInputs() {
    if (settings_.columnSelection == Selection::FromPin) {
        selection_ = readColumnTexts(*this, 1, getNextRowFromInPin(1));
        // An empty selection from the pin is an error, whereas with Selection::All the list stays
        // empty.
        if (selection_.isEmpty()) return fail("ERROR: No column to read on input pin 1??");
    } else if (settings_.columnSelection == Selection::Listed) {
        selection_ = settings_.columnsToRead;
    }
    if (!settings_.fileNameFromPin) {
        files_ = FileList::matching(*this, settings_.fileName);
        return Status::Ok;
    }
    const OneRow* const first = getNextRowFromInPin(0);
    if (!first) return fail("ERROR: Cannot read the name of the Parquet file on input pin??");
    files_ = FileList::named(*this, readColumnTexts(*this, 0, first));
    return Status::Ok;
}

// Goes on until a file gives a row, the list ends or the run stops. The row read here is the one
// that emitFirstRow puts out, so run must not read another before it.
StepResult ReadParquetAction::nextFile() {
    const MissingFilePolicy policy{.formatName = "Parquet", .abortIfMissing = settings_.abortIfMissing};
    for (;;) {
        replaceReader(false);
        if (!isRunning()) return StepResult::Finished;
        if (!files_.advance()) {
            // Three files that all fail at their first row stop the run with an error; three files
            // without rows end it normally, and so does a single row from one of them. Skipped
            // files do not count as unread.
            if (!columns_ && unreadFiles_ > 0 && settings_.abortIfMissing) {
                return stop("ERROR: none of the Parquet files could be read");
            }
            return StepResult::Finished;
        }
        replaceReader(true);
        const QString path = files_.currentPath();
        const auto opened = openOrWait(*this, path, policy, [&] {
            return !failed(reader_->open(getOutputRowForOutputPin(0), path, settings_.int64ToKey, selection_));
        });
        if (opened == OpenOutcome::Stopped) return StepResult::Finished;
        if (opened == OpenOutcome::Skipped) continue;

        const Outcome outcome = reader_->readRow();
        if (outcome == Outcome::Row) return emitFirstRow();
        if (outcome == Outcome::End) {
            warnOfRowCount();
            continue;
        }
        // A failure at the first row costs only this file, as none of its rows has gone out. After
        // that, endOfFile stops the run.
        ++unreadFiles_;
        warn(formatMessage("Warning: cannot open Parquet file '%1' for read\n", path) + reader_->reason() + '\n');
    }
}

StepResult ReadParquetAction::emitFirstRow() {
    OneRow& row = getOutputRowForOutputPin(0);
    // Taken before the column of file names is added, so the check compares only the columns of
    // the files themselves.
    TableColumns columns{row.getColNamesDeep(), row.getMetaDataDeep()};
    if (!columns_) {
        columns_ = std::move(columns);
        rowStatus = kFileNamesRowStatus;
    } else if (failed(requireSameColumns(*this, *columns_, columns, files_.currentPath(), kMismatchWording))) {
        return StepResult::Finished;
    }
    if (settings_.outputFilenames) {
        const int count = row.numberOfColumns();
        row.setNumberOfColumns(count + 1);
        row.setColName(count, "_FileNames");
        // Set once per file: run does not set it again for the later rows, so the text is kept in
        // a member that outlives this call.
        fileNameCell_ = OwnedTextCell(files_.currentPath());
        row.setCol(count, fileNameCell_.cell());
    }
    setRowReadyForOutput(0);
    return StepResult::CallAgain;
}

// After the rows of a file: the next file, unless the file could not be read to its end.
StepResult ReadParquetAction::endOfFile(Outcome outcome) {
    if (outcome != Outcome::End) {
        return stop(
            formatMessage("ERROR: cannot read Parquet file '%1': %2\n", files_.currentPath(), reader_->reason()));
    }
    // Must come before nextFile, which drops the reader and moves files_ on, while the warning
    // needs both.
    warnOfRowCount();
    return nextFile();
}

void ReadParquetAction::warnOfRowCount() {
    if (const auto mismatch = reader_->rowCountMismatch()) {
        warn(formatMessage("Warning in ReadParquet: We read %1 rows instead of %2 rows from the file '%3'.",
                           mismatch->read, mismatch->stated, files_.currentPath()));
    }
}

}  // namespace brisvane
