/*
 * Writes rows as a data set of a SAS transport (XPT) file, either into a new file or behind the
 * data of an existing one. begin() turns the chosen columns into descriptors, makes the checks,
 * opens the file and writes the headers; write() takes room for one observation and lets putCell()
 * fill it column by column; finish() pads the data and puts the file in place. The descriptors and
 * the cells must agree on the order and length of the columns, which both come from
 * describeColumns(). Dates are shifted from 1970 to the 1960 epoch of SAS, and numbers are stored
 * as IBM doubles.
 */
#include "datasets/stat/write_sas_xpt_action.h"

#include <QDateTime>

#include <cmath>
#include <cstring>

#include "action/settings.h"
#include "common/date_format.h"
#include "common/utf.h"
#include "core/name_collision.h"
#include "datasets/stat/xpt_records.h"
#include "io/file_system.h"

namespace brisvane {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// Days and seconds from 1960-01-01, where SAS counts from, to 1970-01-01.
constexpr std::int64_t kDaysTo1970 = 3653;
// The same distance in seconds: 3653 * 86400 = 315619200.
constexpr std::int64_t kSecondsTo1970 = 315619200;
constexpr std::int64_t kSecondsPerDay = 86400;
// Second, minute, hour, day and week, indexed by the elapsed-time units of the settings.
// chooseKind() refuses a unit outside 0 to 4 before a cell is written.
constexpr double kUnitSeconds[] = {1, 60, 3600, 86400, 604800};

// Rounds down for a positive divisor, where C++ division rounds towards zero. One second before
// 1970 is thus day -1, not day 0: -1 / 86400 gives 0 with remainder -1, and the remainder takes
// off one.
std::int64_t floorDivision(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return quotient - (value % divisor < 0 ? 1 : 0);
}

bool inList(const QStringList& list, const QString& name) { return list.contains(name, Qt::CaseSensitive); }

}  // namespace

WriteSASXPTAction::WriteSASXPTAction(const XMLNode& node, GlobalParameters* parameters)
    : RowWriterAction(node, parameters),
      settings_(loadSettings<XptWriterSettings>(node)),
      widths_(StringWidths::from(node)) {}

void WriteSASXPTAction::saveSettings(QTextStream& out, const QString& hostText) const {
    saveElement(out, hostText, 2.08, *this, settings_, widths_.markup());
}

QString WriteSASXPTAction::errorHead() const {
    return formatMessage("ERROR writing to SAS EXPORT File '%1'", expandFile(settings_.fileName));
}

Status WriteSASXPTAction::prepare() { return requireFileName(settings_.fileName, "fileName"); }

// fileName_ is set first because the error messages of the later steps name it.
Status WriteSASXPTAction::begin(const OneRow& row) {
    fileName_ = expandFile(settings_.fileName);
    // A column in one of the four date lists is written as a number whatever its type in the row,
    // and the chooser has to know this before it decides which columns are texts.
    const auto dated = [this](const QString& name) {
        return inList(settings_.dates, name) || inList(settings_.elapsedDates, name) ||
               inList(settings_.dateTimes, name) || inList(settings_.elapsedDateTimes, name);
    };
    const auto chosen = chooseSasColumns(*this, row, fileName_,
                                         {.writeAllColumns = settings_.writeAllColumns,
                                          .colWrite = settings_.colWrite,
                                          .columnNameMode = settings_.columnNameMode,
                                          .latin1 = settings_.encoding != 0,
                                          .widths = widths_,
                                          .writtenAsNumber = dated},
                                         kXptLimits);
    if (!chosen) return Status::Failed;
    std::string descriptors;
    // Fills columns_ and observationLength_ too, which the name check and openFile() below use.
    if (failed(describeColumns(row, *chosen, descriptors))) return Status::Failed;
    std::vector<int> indexes;
    for (const Column& column : columns_) indexes.push_back(column.index);
    const std::vector<int> checked = settings_.writeAllColumns ? std::vector<int>() : indexes;
    if (failed(doCheckNameCollision(row, settings_.checkNameCollision, *this, checked, fileName_))) {
        return Status::Failed;
    }

    dateFormat_ = chosenDateFormat(settings_.dft, settings_.dateFormat);
    dateTimeFormat_ = chosenDateFormat(settings_.dtft, settings_.dateTimeFormat);
    const auto dateReference = referenceTime(settings_.refDate);
    const auto dateTimeReference = referenceTime(settings_.refDateTime);
    if (!dateReference || !dateTimeReference) return Status::Failed;
    dateReference_ = *dateReference;
    dateTimeReference_ = *dateTimeReference;
    // The count serves the messages and, in finish(), the size of the data to pad. It starts anew
    // here, as do the two warnings, so that nothing carries over from an earlier run.
    rowNumber_ = 0;
    tooWide_.reset();
    outOfRange_.reset();

    if (failed(openFile())) return Status::Failed;
    const auto encoded = [this](const QString& text) {
        const QString trimmed = expandString(text).trimmed();
        return settings_.encoding == 0 ? trimmed.toStdString() : trimmed.toLatin1().toStdString();
    };
    const QByteArray stamp = QDateTime::currentDateTime().toString("ddMMMyy:hh:mm:ss").toLatin1();
    const std::string name = encoded(settings_.dsName);
    const std::string label = encoded(settings_.dsLabel);
    std::string headers;
    // The library header stands once at the start of a file. Behind existing data only the headers
    // of a further member are written.
    if (!file_->appendsToData()) headers = xpt::libraryHeader(stamp.toStdString());
    const bool utf8 = settings_.encoding == 0;
    // The limits of 8 and 40 are bytes, so cutText() is told whether the text is UTF-8.
    headers += xpt::memberHeader(cutText(name, 8, utf8), cutText(label, 40, utf8), stamp.toStdString());
    headers += xpt::namestrHeader(static_cast<int>(columns_.size()));
    headers += descriptors;
    // The descriptors are filled up with blanks as one block, not one by one, so that the next
    // header begins on a record boundary.
    headers.append(xpt::paddingAfter(descriptors.size()), ' ');
    headers += xpt::obsHeader();
    return failed(file_->write(headers)) ? failToWrite() : Status::Ok;
}

// Makes each column's descriptor. Every check is done before the file is opened, so a refused run leaves it as it was.
Status WriteSASXPTAction::describeColumns(const OneRow& row, const std::vector<SasColumn>& chosen,
                                          std::string& descriptors) {
    columns_.clear();
    // Byte offset of the next column within an observation. Columns of length 8, 20 and 8 get the
    // positions 0, 8 and 28, and the observation length is 36.
    int position = 0;
    for (const SasColumn& chosenColumn : chosen) {
        // The column keeps its name in the row, by which the date lists and messages know it,
        // while the descriptor gets the name chosen for the file.
        Column column{.index = chosenColumn.index, .kind = Kind::Double, .length = 8, .name = chosenColumn.columnName};
        xpt::Namestr descriptor;
        // Numbers and dates keep this length of 8; chooseKind() replaces it for texts.
        descriptor.length = 8;
        descriptor.number = static_cast<int>(columns_.size()) + 1;
        descriptor.name = chosenColumn.name;
        descriptor.label = chosenColumn.label;
        if (failed(chooseKind(row.getMetaType(column.index), chosenColumn, column, descriptor))) return Status::Failed;
        column.length = descriptor.length;
        descriptor.position = position;
        position += column.length;
        descriptors += xpt::namestr(descriptor);
        columns_.push_back(std::move(column));
    }
    observationLength_ = position;
    return Status::Ok;
}

// The kind of a column, and its format and length in the descriptor.
Status WriteSASXPTAction::chooseKind(MetaType type, const SasColumn& chosen, Column& column, xpt::Namestr& descriptor) {
    // The date formats of a column. Text dates pass unit 0, which satisfies the range test, so
    // only elapsed times can fail here.
    const auto dated = [&](Kind kind, bool date, int unit) {
        column.kind = kind;
        descriptor.format = date ? "DATE" : "DATETIME";
        descriptor.formatLength = date ? 7 : 0;
        descriptor.justification = date ? 0 : 1;
        if (unit >= 0 && unit <= 4) return Status::Ok;
        return fail(
            formatMessage("ERROR: writing SAS XPT file '%1': the unit of the elapsed times of column '%2' is "
                          "unknown?",
                          fileName_, column.name));
    };
    // The lists are tried in a fixed order, so a column named in several of them takes the first
    // kind that matches. They come before the test for text, since a date may well arrive as text.
    if (inList(settings_.dates, column.name)) return dated(Kind::DateText, true, 0);
    if (inList(settings_.elapsedDates, column.name)) return dated(Kind::ElapsedDate, true, settings_.elapsedTimeUnit);
    if (inList(settings_.dateTimes, column.name)) return dated(Kind::DateTimeText, false, 0);
    if (inList(settings_.elapsedDateTimes, column.name)) {
        return dated(Kind::ElapsedDateTime, false, settings_.elapsedDateTimeUnit);
    }
    if (!chosen.isText) {
        column.kind = type == MetaType::Double ? Kind::Double : Kind::Key;
        descriptor.justification = 1;
        return Status::Ok;
    }
    column.kind = settings_.encoding == 0 ? Kind::Utf8Text : Kind::Latin1Text;
    descriptor.isText = true;
    descriptor.length = chosen.width;
    return Status::Ok;
}

// The buffer holds at least ten observations. Rows of 200000 bytes, for example, raise it from
// 1048576 to 2000000 bytes.
Status WriteSASXPTAction::openFile() {
    if (settings_.createDir) createParentFolders(fileName_);
    const auto mode = settings_.openMode == 0 ? SasOutputFile::Mode::Replace : SasOutputFile::Mode::Append;
    file_ = SasOutputFile::open(*globalParameters(), fileName_, mode,
                                std::max(kBufferSize, 10 * static_cast<std::size_t>(observationLength_)));
    return file_ ? Status::Ok : failToOpen();
}

// Seconds since 1970 from "yyyyMMdd hh:mm:ss" in UTC: 0 for an empty or unreadable text.
std::optional<std::int64_t> WriteSASXPTAction::referenceTime(const QString& setting) {
    const QString text = expandString(setting);
    const auto milliseconds = utcMilliseconds(text, "yyyyMMdd hh:mm:ss");
    // Rounding down keeps times before 1970 in the right second. "19700102 00:00:00" gives 86400.
    if (milliseconds) return floorDivision(*milliseconds, 1000);
    if (!text.isEmpty()) warn("WARNING Creating SAS XPT file: Cannot parse Reference Time '" + text + "'");
    return 0;
}

// Fills the observation directly in the room taken from the file. The column lengths add up to
// observationLength_, so `out` ends exactly behind that room.
Status WriteSASXPTAction::write(const OneRow& row) {
    ++rowNumber_;
    char* out = file_->take(static_cast<std::size_t>(observationLength_));
    if (!out) return failToWrite();
    for (const Column& column : columns_) {
        if (!putCell(out, column, row)) return Status::Failed;
        out += column.length;
    }
    return Status::Ok;
}

// Writes exactly column.length bytes when it succeeds. Returns false just for a text that stops
// the run; a number or date that cannot be written becomes a missing value.
bool WriteSASXPTAction::putCell(char* out, const Column& column, const OneRow& row) {
    const Cell cell = row.cells()[column.index];
    switch (column.kind) {
        case Kind::Double: {
            const double value = doubleIn(cell);
            if (std::isfinite(value)) {
                putNumber(out, value);
            } else {
                xpt::putMissing(out);  // the host's missing values, and the NaNs and infinities that SAS lacks
            }
            return true;
        }
        case Kind::Key: {
            const std::uint32_t key = keyIn(cell);
            if (isMissingKey(key)) {
                xpt::putMissing(out);
            } else {
                putNumber(out, key);
            }
            return true;
        }
        case Kind::DateText:
        case Kind::DateTimeText: {
            const bool date = column.kind == Kind::DateText;
            const auto milliseconds = utcMilliseconds(row.col(column.index), date ? dateFormat_ : dateTimeFormat_);
            if (!milliseconds) {
                xpt::putMissing(out);
            } else if (date) {
                // Days since 1960: 1970-01-02 is 86400000 ms, so day 1 and 3654 in the file. One
                // millisecond before 1970 rounds down to day -1 and gives 3652.
                putNumber(out, static_cast<double>(floorDivision(*milliseconds, 86'400'000) + kDaysTo1970));
            } else {
                putNumber(out, static_cast<double>(floorDivision(*milliseconds, 1000) + kSecondsTo1970));
            }
            return true;
        }
        case Kind::ElapsedDate:
        case Kind::ElapsedDateTime: {
            const bool date = column.kind == Kind::ElapsedDate;
            const double value = row.colAsDouble(column.index);
            const double unit = kUnitSeconds[date ? settings_.elapsedTimeUnit : settings_.elapsedDateTimeUnit];
            // The value counts units from the reference time. With unit 3, reference 0 and value 2
            // this gives 172800 seconds, which putDays() writes as 2 + 3653 = 3655.
            const double seconds = static_cast<double>(date ? dateReference_ : dateTimeReference_) + value * unit;
            // The conversion to a 64-bit integer is undefined for NaN and for values out of range.
            // The limit lies far enough below 2^63, about 9.223e18, that adding kSecondsTo1970
            // cannot overflow either.
            if (!std::isfinite(seconds) || std::abs(seconds) >= 9.2e18) {
                xpt::putMissing(out);
            } else if (date) {
                putDays(out, static_cast<std::int64_t>(seconds));
            } else {
                putNumber(out, static_cast<double>(static_cast<std::int64_t>(seconds) + kSecondsTo1970));
            }
            return true;
        }
        case Kind::Utf8Text:
        case Kind::Latin1Text:
            return putText(out, column, cell);
    }
    return true;
}

void WriteSASXPTAction::putDays(char* out, std::int64_t seconds) {
    putNumber(out, static_cast<double>(floorDivision(seconds, kSecondsPerDay) + kDaysTo1970));
}

// A number beyond the range of the IBM format becomes a missing value with a warning, and the run
// goes on.
void WriteSASXPTAction::putNumber(char* out, double value) {
    if (xpt::putIbmDouble(out, value)) return;
    outOfRange_.warn(*this, [] { return QString("Warning: IBM exponent overflow, generating NA\n"); });
    xpt::putMissing(out);
}

bool WriteSASXPTAction::putText(char* out, const Column& column, Cell cell) {
    const PackedUtf16String text(cell);
    const auto width = static_cast<std::size_t>(column.length);
    const std::u16string_view units = text.units();
    // The size test must come first, as narrowAscii() writes a byte for every unit. What it leaves
    // behind for a text that is not ASCII needs no clearing, because the end of this method fills
    // the full width again.
    if (units.size() <= width && narrowAscii(units, out)) {
        std::memset(out + units.size(), ' ', width - units.size());
        return true;
    }
    std::string_view bytes;
    if (column.kind == Kind::Utf8Text) {
        // Room for the three UTF-8 bytes that a unit can need at most.
        text_.resize(3 * text.units().size() + 1);
        bytes = {text_.data(), static_cast<std::size_t>(utf16ToUtf8(text_.data(), text.units()) - text_.data())};
    } else {
        text_.resize(text.units().size());
        std::transform(text.units().begin(), text.units().end(), text_.begin(),
                       [](char16_t unit) { return unit > 0xFF ? '?' : static_cast<char>(unit); });
        bytes = text_;
    }
    if (bytes.size() > width) {
        const QString shown = QString::fromStdU16String(std::u16string(text.units()));
        // With stringStorage 0 a text that is too wide ends the run; with another value it is cut
        // and a warning given.
        if (settings_.stringStorage == 0) {
            const bool utf8 = column.kind == Kind::Utf8Text;
            abortRun(formatMessage(utf8 ? "ERROR: writing SAS XPT file: the column '%4' on row %3 is too wide (%1>%2) "
                                          "Content is '"
                                        : "ERROR: writing SAS XPT file: the column '%4' on row %3 is too wide "
                                          "(%1>%2; Content is '",
                                   static_cast<std::uint64_t>(bytes.size()), static_cast<std::uint64_t>(width),
                                   rowNumber_, column.name) +
                     shown + (utf8 ? "'?" : "')?"));
            return false;
        }
        tooWide_.warn(*this, [&] {
            return formatMessage(
                "WARNING: writing SAS XPT file: the column '%4' on row %3 is too wide (%1>%2) and has been truncated.",
                static_cast<std::uint64_t>(bytes.size()), static_cast<std::uint64_t>(width), rowNumber_, column.name);
        });
        // Just the length of the cut text is used, so `bytes` keeps pointing into text_.
        bytes = bytes.substr(0, cutText(bytes, width, column.kind == Kind::Utf8Text).size());
    }
    // Text and blanks together cover the whole field, so nothing from an earlier use of the buffer
    // can show through.
    std::memcpy(out, bytes.data(), bytes.size());
    std::memset(out + bytes.size(), ' ', width - bytes.size());
    return true;
}

// Without an open file there is nothing to end. Otherwise the data is padded before closing, and
// the file is put in place only when both have succeeded.
Status WriteSASXPTAction::finish() {
    if (!file_) return Status::Ok;
    // Widened to 64 bits before multiplying, as the data may exceed what an int holds. Three rows
    // of 36 bytes make 108 bytes, and the padding is reckoned from that total, not for each row.
    const std::uint64_t observations = rowNumber_ * static_cast<std::uint64_t>(observationLength_);
    if (failed(file_->write(std::string(xpt::paddingAfter(observations), ' '))) || failed(file_->close())) {
        return failToWrite();
    }
    if (failed(file_->putInPlace())) return failToOpen();
    file_.reset();
    return Status::Ok;
}

// Also clears up after a failed run, in which finish() has not reset file_.
void WriteSASXPTAction::release() {
    file_.reset();
    columns_.clear();
    text_ = {};
}

Status WriteSASXPTAction::failToOpen() {
    return fail(formatMessage("ERROR while opening SAS XPT file '%1' for write?", fileName_));
}

Status WriteSASXPTAction::failToWrite() {
    return fail(formatMessage("ERROR while writing SAS XPT file '%1'?", fileName_));
}

}  // namespace brisvane
