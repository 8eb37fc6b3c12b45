/*
 * Turns the records of one or more DBF files into rows on output pin 0, a small step at a time.
 * Each call of run() opens the next file, reads the next block of the current table or converts
 * one record, and what it does depends on whether table_ holds a table and whether that table has
 * a record ready. The first table that starts declares the output columns, and later tables are
 * held against them. init() has to succeed before run(), because tables and field names use the
 * decoders it sets.
 */
#include "datasets/dbf/read_xbf_action.h"

#include <algorithm>

#include "action/settings.h"
#include "core/utilities.h"

namespace brisvane {
namespace {

using Encoding = DbfSettings::Encoding;

constexpr ColumnMismatchWording kMismatchWording{
    .actionName = "ReadXBF", .formatName = "DBF", .laterCountFirst = false};

// Tests against the other two encodings, so a stored setting of 7 ends up as Latin-1 just as 0
// does.
bool isLatin1(Encoding encoding) { return encoding != Encoding::AnsiCodePage && encoding != Encoding::Utf8; }

// An empty result means that there is no decoder, which init() reports as an invalid encoding.
std::optional<TextDecoder> textDecoderFor(Encoding encoding) {
    if (isLatin1(encoding)) return TextDecoder::latin1();
    return encoding == Encoding::Utf8 ? TextDecoder::utf8() : TextDecoder::forEncoding(currentACPName());
}

// For the Latin-1 setting, names go through windows-1252, which has printable characters for most
// of the bytes 0x80 to 0x9F where Latin-1 has control codes: the byte 0x80 in a name becomes the
// euro sign.
std::optional<TextDecoder> nameDecoderFor(Encoding encoding) {
    return isLatin1(encoding) ? TextDecoder::forEncoding("windows-1252") : textDecoderFor(encoding);
}

StepResult continueUnless(Status status) { return failed(status) ? StepResult::Finished : StepResult::CallAgain; }

}  // namespace

ReadXBFAction::ReadXBFAction(const XMLNode& node, GlobalParameters* parameters)
    : ReaderAction(node, parameters), settings_(loadSettings<DbfSettings>(node)) {}

void ReadXBFAction::saveSettings(QTextStream& out, const QString& hostText) const {
    saveElement(out, hostText, 2.08, *this, settings_);
}

// Settles both decoders before a file is touched, so the later code dereferences them without a
// check.
Status ReadXBFAction::init() {
    textDecoder_ = textDecoderFor(settings_.encoding);
    nameDecoder_ = nameDecoderFor(settings_.encoding);
    if (textDecoder_ && nameDecoder_) return Status::Ok;
    return fail(formatMessage("Invalid character encoding (%1) for file '%2'.", currentACPName().c_str(),
                              expandFile(settings_.fileName)));
}

// With the list and the columns gone, a later run() would match the files anew and let the first
// table declare its columns again.
Status ReadXBFAction::close() {
    table_.reset();
    columns_.reset();
    files_ = {};
    return Status::Ok;
}

StepResult ReadXBFAction::run() {
    if (!table_) return openNextTable();
    const char* const record = table_->nextRecord();
    // No record means that the block is used up, not that the table has ended; readBlock() finds
    // that out.
    if (!record) return readBlock();

    // The cells are written straight into the output row, so the row is announced only after the
    // whole record has been converted.
    const auto converted = table_->convert(record, getOutputRowForOutputPin(0).getAllColForWrite());
    if (!converted) return continueUnless(failToRead(converted.reason()));
    setRowReadyForOutput(0);
    return StepResult::CallAgain;
}

StepResult ReadXBFAction::openNextTable() {
    // Not at init: an earlier action of the flow may be what writes the files.
    if (files_.isEmpty()) files_ = FileList::matching(*this, settings_.fileName);
    if (!files_.advance()) return StepResult::Finished;
    setCompletion(files_.completion(0));

    InputFile file(files_.currentPath(), globalParameters());
    if (file.isOpen()) return continueUnless(startTable(std::move(file)));
    // Only the first file of the list raises an error here, later ones a warning. In both cases
    // table_ stays empty, so the next call moves on to the following file.
    if (files_.index() == 0) {
        reportError(formatMessage("ERROR: cannot open DBF file '%1'\n", files_.currentPath()));
    } else {
        warn(formatMessage("Warning: cannot open DBF file '%1'\n", files_.currentPath()));
    }
    return StepResult::CallAgain;
}

Status ReadXBFAction::startTable(InputFile file) {
    const auto header = DbfHeader::read(file, settings_.level7);
    if (!header) return failToRead(header.reason());
    // A failed result is a read error, while a good result with nothing in it is an empty file.
    // The latter still returns Ok and leaves table_ unset, so the next step goes on with the next
    // file.
    if (!*header) {
        setCompletion(-1);
        warn(formatMessage("Warning: the DBF file '%1' is empty\n", files_.currentPath()));
        return Status::Ok;
    }

    constexpr int kLargestBufferSize = 1024;
    // The setting counts MiB, so 4 becomes 4194304 bytes. Clamping comes before the cast: a
    // setting of -3 gives 0 instead of a huge unsigned size.
    const auto bufferSize = static_cast<std::size_t>(std::clamp(settings_.bufferSize, 0, kLargestBufferSize)) << 20;
    table_.emplace(std::move(file), **header,
                   DbfTable::Options{.decoder = *textDecoder_,
                                     .memosEndAtNul = isLatin1(settings_.encoding),
                                     .memoInRam = settings_.dbtInRam,
                                     .bufferSize = bufferSize,
                                     .run = globalParameters()});
    if ((*header)->hasMemo()) {
        const auto opened = table_->openMemoFile(files_.currentPath());
        if (!opened) return failToRead(opened.reason());
        // The table stays open without its memo file; only a failure while opening it ends the
        // run.
        if (!*opened) warn("Warning: cannot open memo file\n");
    }
    return adoptColumns();
}

// The first table fills columns_ and declares the output; for each later table the answer of
// requireSameColumns() decides whether reading goes on. Names are compared after decoding and
// trimming.
Status ReadXBFAction::adoptColumns() {
    TableColumns columns;
    for (const DbfTable::Column& column : table_->columns()) {
        columns.add(decodeFieldName(column.field.name), column.type.type);
    }
    if (columns_) return requireSameColumns(*this, *columns_, columns, files_.currentPath(), kMismatchWording);
    columns.declareOn(getOutputRowForOutputPin(0));
    columns_ = std::move(columns);
    return Status::Ok;
}

QString ReadXBFAction::decodeFieldName(std::string_view bytes) {
    QString name = nameDecoder_->text(bytes).trimmed();
    if (nameDecoder_->takeBadByteFlag() && settings_.encoding == Encoding::Utf8) {
        reportError(formatMessage("ERROR: the name of the field '%1' in DBF file '%2' is not UTF-8\n", name,
                                  files_.currentPath()));
    }
    return name;
}

StepResult ReadXBFAction::readBlock() {
    if (textDecoder_->takeBadByteFlag()) warningFlag = true;
    const auto goesOn = table_->readBlock();
    if (!goesOn) return continueUnless(failToRead(goesOn.reason()));
    // Progress is taken first, since finishTable() destroys the table that is asked for it.
    setCompletion(files_.completion(table_->progress()));
    if (!*goesOn) finishTable();
    return StepResult::CallAgain;
}

// The warnings draw on counters inside the table, so the reset comes last. With table_ empty, the
// next run() opens the next file.
void ReadXBFAction::finishTable() {
    if (table_->endsInsideRecord()) {
        warn(formatMessage("Warning: the last record of DBF file '%1' is cut short and was skipped\n",
                           files_.currentPath()));
    }
    // Only a shortage is reported: 90 records read where the header counts 100 give a warning, 110
    // do not.
    if (table_->recordsRead() < table_->recordsCounted()) {
        warn(formatMessage("Warning: the DBF file '%1' holds %2 records, but its header counts %3\n",
                           files_.currentPath(), table_->recordsRead(), table_->recordsCounted()));
    }
    if (table_->lostMemos() > 0) {
        warn(formatMessage("Warning: %1 memo(s) of DBF file '%2' are not in its memo file and were read as missing\n",
                           table_->lostMemos(), files_.currentPath()));
    }
    table_.reset();
}

Status ReadXBFAction::failToRead(const QString& reason) {
    // A read that the run's stop cut off is no fault of the file.
    if (!isRunning()) return Status::Failed;
    return fail(formatMessage("ERROR: cannot read DBF file '%1': %2\n", files_.currentPath(), reason));
}

}  // namespace brisvane
