/*
 * Turns rows into worksheet XML, gathering small pieces in one staging buffer that goes to the
 * sink in large blocks. setColumns must come before writeRow, as it fixes the cell kinds, the cell
 * starts and the spans. A row goes cell by cell through writeCell, which leaves texts and formulas
 * to writeText. These reserve space with makeRoom first, then write at the shared cursor without
 * further checks. A last flush is needed, or the staged rest never reaches the sink.
 */
#include "office/excel_writer/sheet_text.h"

#include <charconv>
#include <cmath>

#include "common/date_format.h"
#include "core/cell.h"
#include "office/excel_writer/xlsx_text.h"

namespace brisvane {
namespace {

// The most that a cell takes beside its value.
constexpr std::size_t kCellMarkup = 128;
constexpr std::size_t kRowMarkup = 64;
// Milliseconds from 1899-12-30, day 0 of the workbook's dates, to 1970-01-01.
constexpr std::int64_t kEpochOffset = 2209161600000;
constexpr std::int64_t kMillisecondsPerDay = 86400000;

// The text must not be empty, as front() and back() need a character; writeText checks that first.
bool needsPreservedSpace(std::u16string_view text) { return text.front() == u' ' || text.back() == u' '; }

}  // namespace

// cursor_ and end_ point into the buffer of staging_, so staging_ must stay declared before them:
// members are initialized in the order of declaration.
SheetText::SheetText(CellFormats formats, Sink sink)
    : formats_(std::move(formats)),
      sink_(std::move(sink)),
      staging_(kStagingBytes + kRowMarkup),
      cursor_(staging_.data()),
      end_(staging_.data() + kStagingBytes) {}

void SheetText::setColumns(std::vector<CellKind> kinds) {
    kinds_ = std::move(kinds);
    cellStarts_.resize(kinds_.size());
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
        CellStart& start = cellStarts_[i];
        // Each column's cell start is built once here, so that a row only has to add its number:
        // AB and 12 make AB12.
        std::memcpy(start.bytes.data(), "<c r=\"", 6);
        start.length = columnLetters(start.bytes.data() + 6, static_cast<int>(i)) - start.bytes.data();
    }
    // The leading quote closes the row's r attribute; three columns give spans of 1:3.
    spans_ = "\" spans=\"1:" + std::to_string(kinds_.size()) + "\">";
}

SheetText::Outcome SheetText::flush() {
    const std::string_view staged(staging_.data(), cursor_ - staging_.data());
    // The cursor goes back before the sink runs, so text that could not be written is not sent
    // again by a later flush.
    cursor_ = staging_.data();
    if (staged.empty()) return Outcome::Ok;
    return failed(sink_(staged)) ? Outcome::WriteFailed : Outcome::Ok;
}

// Flushes only when the rest of the buffer is too small. A request above kStagingBytes would not
// fit even an empty buffer and ends as TooLarge, after the staged text has gone to the sink.
bool SheetText::makeRoom(std::size_t bytes, Outcome& outcome) {
    if (static_cast<std::size_t>(end_ - cursor_) >= bytes) return true;
    outcome = flush();
    if (outcome != Outcome::Ok) return false;
    if (bytes <= kStagingBytes) return true;
    outcome = Outcome::TooLarge;
    return false;
}

// Flushes first so that the markup follows the rows already staged, then passes it on directly, so
// it may be longer than the buffer.
SheetText::Outcome SheetText::writeRaw(std::string_view markup) {
    Outcome outcome = flush();
    if (outcome == Outcome::Ok && !markup.empty() && failed(sink_(markup))) outcome = Outcome::WriteFailed;
    return outcome;
}

SheetText::Outcome SheetText::writeRow(std::int64_t number, const OneRow& row, std::span<const int> columns) {
    char digits[24];
    const std::string_view text(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
    Outcome outcome = Outcome::Ok;
    if (!makeRoom(kRowMarkup, outcome)) return outcome;
    put("<row r=\"");
    put(text);
    put(spans_);
    for (std::size_t position = 0; position < kinds_.size(); ++position) {
        // Without a list the row's columns come in order; the list {4, 0} puts column 4 at A and
        // column 0 at B. A list needs an entry for each kind.
        const int column = columns.empty() ? static_cast<int>(position) : columns[position];
        outcome = writeCell(row, column, position, text);
        if (outcome != Outcome::Ok) return outcome;
    }
    if (!makeRoom(kRowMarkup, outcome)) return outcome;
    put("</row>");
    return Outcome::Ok;
}

SheetText::Outcome SheetText::writeTitleRow(std::int64_t number, const QStringList& names) {
    const std::string numberText = std::to_string(number);
    Outcome outcome = Outcome::Ok;
    if (!makeRoom(kRowMarkup, outcome)) return outcome;
    put("<row r=\"");
    put(numberText);
    put("\" spans=\"1:" + std::to_string(names.size()) + "\">");
    for (qsizetype position = 0; position < names.size(); ++position) {
        const QString& name = names[position];
        const std::u16string_view units(reinterpret_cast<const char16_t*>(name.utf16()), name.size());
        outcome = writeText(position, numberText, units, false);
        if (outcome != Outcome::Ok) return outcome;
    }
    if (!makeRoom(kRowMarkup, outcome)) return outcome;
    put("</row>");
    return Outcome::Ok;
}

void SheetText::putCellStart(std::size_t position, std::string_view number) {
    // Titles may go beyond the columns that were set, so their letters are then worked out on the
    // spot. The r attribute stays open: the next piece must begin with its closing quote.
    if (position < cellStarts_.size()) {
        put({cellStarts_[position].bytes.data(), cellStarts_[position].length});
    } else {
        put("<c r=\"");
        cursor_ = columnLetters(cursor_, static_cast<int>(position));
    }
    put(number);
}

SheetText::Outcome SheetText::writeCell(const OneRow& row, int column, std::size_t position, std::string_view number) {
    const Cell cell = row.cells()[column];
    Outcome outcome = Outcome::Ok;
    switch (kinds_[position]) {
        case CellKind::Key: {
            const std::uint32_t key = keyIn(cell);
            if (isMissingKey(key)) return Outcome::Ok;
            if (!makeRoom(kCellMarkup, outcome)) return outcome;
            putCellStart(position, number);
            put("\"><v>");
            cursor_ = std::to_chars(cursor_, cursor_ + 16, key).ptr;
            put("</v></c>");
            return Outcome::Ok;
        }
        case CellKind::Double: {
            const double value = doubleIn(cell);
            // A numeric cell cannot hold NaN or an infinity, so these are left out or, when noNans
            // is off, written as texts.
            if (isMissingDouble(value) || (!std::isfinite(value) && formats_.noNans)) return Outcome::Ok;
            if (!makeRoom(kCellMarkup + formats_.floatFormat.maxLength(), outcome)) return outcome;
            putCellStart(position, number);
            if (std::isnan(value)) {
                put("\" t=\"inlineStr\"><is><t>nan</t></is></c>");
            } else if (std::isinf(value)) {
                put(value > 0 ? "\" t=\"inlineStr\"><is><t>inf</t></is></c>"
                              : "\" t=\"inlineStr\"><is><t>-inf</t></is></c>");
            } else {
                put("\"><v>");
                cursor_ = formats_.floatFormat.write(cursor_, value);
                put("</v></c>");
            }
            return Outcome::Ok;
        }
        case CellKind::Date: {
            const QString text = row.col(column);
            if (text.isEmpty()) return Outcome::Ok;
            const auto milliseconds = utcMilliseconds(text, formats_.dateFormat);
            if (!milliseconds) return Outcome::Ok;
            // The time of day becomes the fraction: noon of 1970-01-01 is (43200000 +
            // 2209161600000) / 86400000 = 25569.5.
            const long double days = static_cast<long double>(*milliseconds + kEpochOffset) / kMillisecondsPerDay;
            if (!makeRoom(kCellMarkup, outcome)) return outcome;
            putCellStart(position, number);
            put("\" s=\"1\"><v>");
            cursor_ =
                std::to_chars(cursor_, cursor_ + 32, static_cast<double>(days), std::chars_format::general, 16).ptr;
            put("</v></c>");
            return Outcome::Ok;
        }
        default: {
            OneRow::NumberText scratch;
            const auto text = row.col(column, scratch);
            if (!text || text->empty()) return Outcome::Ok;
            // A leading equals sign makes a formula even in a column of kind Text.
            return writeText(
                position, number, *text,
                kinds_[position] == CellKind::Formula || formats_.textsAreFormulas || text->front() == '=');
        }
    }
}

SheetText::Outcome SheetText::writeText(std::size_t position, std::string_view number, std::u16string_view text,
                                        bool formula) {
    Outcome outcome = Outcome::Ok;
    // This bound needs only the length. The escaped length is counted just when the bound does not
    // fit, which can spare a flush or a TooLarge for texts with little to escape.
    const std::size_t worst = kCellMarkup + kMaxEscapedBytesPerUnit * text.size();
    if (static_cast<std::size_t>(end_ - cursor_) < worst &&
        !makeRoom(std::min(worst, kCellMarkup + xlsxEscapedLength(text)), outcome)) {
        return outcome;
    }
    putCellStart(position, number);
    if (formula) {
        // The f element holds a formula without its equals sign: =A1+1 becomes A1+1.
        if (!text.empty() && text.front() == '=') text.remove_prefix(1);
        put("\"><f>");
        cursor_ = xlsxEscape(cursor_, text);
        put("</f></c>");
    } else {
        put(!text.empty() && needsPreservedSpace(text) ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                                       : "\" t=\"inlineStr\"><is><t>");
        cursor_ = xlsxEscape(cursor_, text);
        put("</t></is></c>");
    }
    return Outcome::Ok;
}

}  // namespace brisvane
