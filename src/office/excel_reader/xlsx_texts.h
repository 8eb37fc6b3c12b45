#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/cell.h"
#include "core/row_buffer.h"
#include "office/excel_reader/xlsx_element_scanner.h"

namespace brisvane {

// Decodes the _xHHHH_ escapes of a workbook's texts in place, each standing for one UTF-16 unit; an escaped
// underscore, _x005F_, keeps the seven units after it as they stand. Answers the new number of units.
std::size_t unescapeExcelText(char16_t* units, std::size_t count);

// A text of a workbook's UTF-8 bytes as a cell in `buffer`, unescaped if asked.
Cell utf8TextCell(RowBuffer& buffer, std::string_view utf8, bool unescape);

// The texts and CDATA sections of an element, appended in document order. False when it has none.
bool joinedText(const XlsxElementScanner& scanner, const XlsxElementScanner::Node& element, std::string& out);
// The text of a shared or inline string: its "t", or the "t" of each of its runs, all appended; phonetic runs are
// left out. False when there is neither.
bool stringItemText(const XlsxElementScanner& scanner, const XlsxElementScanner::Node& item, std::string& out);

// What a number format shows of a date: nothing (0), the date (1), the time (2) or both (3). Letters in quotes, after
// a backslash or in brackets are literal texts, colours or locales, apart from the elapsed times [h], [mm], [ss].
int dateKindOfFormat(std::u16string_view code);
// The kind of a built-in number format.
int dateKindOfBuiltInFormat(int number);

// How a date text writes its day: 20230315, or 2023-03-15 with a blank before its time.
enum class DateTextForm { Compact, Iso };
// A day serial as a date text: the day (kind 1), "hh:mm:ss" (kind 2) or both (kind 3), rounded to the second.
// Nothing outside the years 1 to 9999.
std::optional<Cell> serialDateCell(RowBuffer& buffer, double serial, int kind, bool date1904,
                                   DateTextForm form = DateTextForm::Compact);
// Milliseconds since 1970 in UTC, truncated toward zero, so that a time keeps its milliseconds and no date moves to
// the next day; nothing outside the years 1 to 9999.
std::optional<std::int64_t> serialToEpochMilliseconds(double serial, bool date1904);

// A decimal integer at the start of a text, after blanks and a sign; `fallback` without digits.
template <class Char>
std::int64_t leadingNumber(std::basic_string_view<Char> text, std::int64_t fallback) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (i == text.size() || text[i] < '0' || text[i] > '9') return fallback;
    std::int64_t value = 0;
    constexpr std::int64_t kBound = std::int64_t{1} << 60;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), kBound);
    }
    return negative ? -value : value;
}

}  // namespace brisvane
