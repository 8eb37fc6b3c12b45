/*
 * Turns raw values from a workbook's parts into cells and numbers: texts are decoded from UTF-8
 * and unescaped, and day serials become date texts or epoch milliseconds. Cell texts are written
 * straight into units reserved in the RowBuffer, so unescaping has to shrink them in place before
 * they are sealed. The format functions answer a kind whose bits say date (1) and time (2), the
 * same values that choose what serialDateCell prints. Both serial conversions share the day limits
 * and the two epoch offsets, and nothing is kept between calls.
 */
#include "office/excel_reader/xlsx_texts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/cells.h"
#include "common/utf.h"

namespace brisvane {
namespace {

int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The value of an escape at u[i], or -1.
int escapeAt(const char16_t* u, std::size_t i, std::size_t count) {
    // All seven units have to be there, so an escape cut off by the end of the text stays as it is
    // written.
    if (i + 6 >= count || u[i] != '_' || u[i + 1] != 'x' || u[i + 6] != '_') return -1;
    int value = 0;
    for (std::size_t k = 2; k < 6; ++k) {
        const int digit = hexValue(u[i + k]);
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

constexpr std::int64_t kDaysTo1970From1900 = 25569;  // the serial of 1970-01-01
// The 1904 calendar starts 1462 days later, so its serials are smaller by that much: 25569 - 1462
// = 24107.
constexpr std::int64_t kDaysTo1970From1904 = 24107;
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr double kMillisecondsPerDay = 86400000.0;
// 0001-01-01 and 9999-12-31 in days since 1970.
constexpr std::int64_t kFirstDay = -719162;
constexpr std::int64_t kLastDay = 2932896;

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Counts from 0000-03-01, which puts the leap day at the end of a year, in eras of 400 years or
// 146097 days. Day 0 becomes 719468: era 4, day 135080 of it, year 369 of the era, day 306 of that
// year. Shifted month 10 is January, which belongs to the next civil year, so the result is
// 1970-01-01.
CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Fills from the right with leading zeros; digits beyond the width are lost, and the value must
// not be negative.
char16_t* putDigits(char16_t* out, std::int64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char16_t>('0' + value % 10);
    return out + digits;
}

}  // namespace

std::size_t unescapeExcelText(char16_t* units, std::size_t count) {
    std::size_t out = 0;
    std::size_t i = 0;
    while (i < count) {
        const int value = units[i] == '_' ? escapeAt(units, i, count) : -1;
        if (value < 0) {
            units[out++] = units[i++];
            continue;
        }
        units[out++] = static_cast<char16_t>(value);
        i += 7;
        // The units after an escaped underscore are copied unread, because their closing
        // underscore could otherwise open a new escape: _x005F_x0041_x0042_ becomes _x0041_x0042_,
        // not _x0041B. The source may lie only six units ahead of the target, so the two ranges
        // can overlap.
        if (value == '_') {
            const std::size_t kept = std::min<std::size_t>(7, count - i);
            std::memmove(units + out, units + i, 2 * kept);
            out += kept;
            i += kept;
        }
    }
    return out;
}

Cell utf8TextCell(RowBuffer& buffer, std::string_view utf8, bool unescape) {
    // Valid UTF-8 never gives more UTF-16 units than it has bytes, so the byte count is room
    // enough.
    char16_t* const units = reserveUnits(buffer, utf8.size());
    bool badByte = false;
    std::size_t count = static_cast<std::size_t>(utf8ToUtf16(utf8, units, badByte) - units);
    if (unescape && utf8.find("_x") != std::string_view::npos) count = unescapeExcelText(units, count);
    return PackedUtf16String::seal(units, count);
}

bool joinedText(const XlsxElementScanner& scanner, const XlsxElementScanner::Node& element, std::string& out) {
    XlsxElementScanner::TextShape shape;
    scanner.appendText(element, out, &shape);
    return shape.texts + shape.sections > 0;
}

bool stringItemText(const XlsxElementScanner& scanner, const XlsxElementScanner::Node& item, std::string& out) {
    bool found = false;
    for (int index = item.firstChild; index >= 0; index = scanner.node(index).nextSibling) {
        const XlsxElementScanner::Node& child = scanner.node(index);
        if (child.name == "t") {
            // joinedText stands first so that its text is appended even when found is already
            // true.
            found = joinedText(scanner, child, out) || found;
        } else if (child.name == "r") {
            const int text = scanner.childNamed(child, "t", false);
            // A run without text stands for a blank.
            if (text < 0 || !joinedText(scanner, scanner.node(text), out)) out += ' ';
            found = true;
        }
    }
    return found;
}

int dateKindOfFormat(std::u16string_view code) {
    bool date = false;
    bool time = false;
    bool month = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char16_t c = code[i];
        if (c == '"') {
            const std::size_t close = code.find(u'"', i + 1);
            if (close == std::u16string_view::npos) break;
            i = close;
            continue;
        }
        if (c == '\\' || c == '_' || c == '*') {  // a literal character, a padding or a fill
            ++i;
            continue;
        }
        if (c == '[') {
            const std::size_t close = code.find(u']', i + 1);
            if (close == std::u16string_view::npos) break;
            const std::u16string_view inside = code.substr(i + 1, close - i - 1);
            // Elapsed times are one letter repeated, so [mm] counts as a time, while the d in
            // [Red] does not make a date.
            const auto all = [&](char16_t letter) {
                return !inside.empty() && std::ranges::all_of(inside, [&](char16_t u) { return (u | 0x20) == letter; });
            };
            if (all('h') || all('m') || all('s')) time = true;
            i = close;
            continue;
        }
        switch (c | 0x20) {
            case 'y':
            case 'd':
                date = true;
                break;
            case 'h':
            case 's':
                time = true;
                break;
            case 'm':
                month = true;
                break;
            default:
                break;
        }
    }
    // An m is a month or a minute, which is settled only after the last letter is read: mm:ss
    // gives 2, while mmm alone gives 1.
    if (month && !time) date = true;
    return (date ? 1 : 0) | (time ? 2 : 0);
}

int dateKindOfBuiltInFormat(int number) {
    if (number >= 14 && number <= 17) return 1;
    if ((number >= 18 && number <= 21) || (number >= 45 && number <= 47)) return 2;
    if (number == 22) return 3;
    return 0;
}

std::optional<Cell> serialDateCell(RowBuffer& buffer, double serial, int kind, bool date1904, DateTextForm form) {
    if (!std::isfinite(serial)) return std::nullopt;
    const double rounded = std::round(serial * kSecondsPerDay);
    const std::int64_t base = date1904 ? kDaysTo1970From1904 : kDaysTo1970From1900;
    // Checked as a double, since casting a value that does not fit the integer is undefined. The
    // upper limit is the midnight after the last day, because a serial late on 9999-12-31 may
    // round up to it and still be a valid day for kind 1; the exact check on the day follows
    // below.
    if (rounded < static_cast<double>((kFirstDay + base) * kSecondsPerDay) ||
        rounded > static_cast<double>((kLastDay + base + 1) * kSecondsPerDay)) {
        return std::nullopt;
    }
    const auto rawSeconds = static_cast<std::int64_t>(rounded);
    // Days are counted down to the day that the serial lies in, so a negative serial keeps its time of day (-0.25 is
    // 18:00 of the day before); the date alone is that day, with a time the second may round into the next one.
    const std::int64_t timeDay =
        rawSeconds >= 0 ? rawSeconds / kSecondsPerDay : -((-rawSeconds + kSecondsPerDay - 1) / kSecondsPerDay);
    // 45000.999999 rounds up to a full day: kind 3 then gives 20230316 00:00:00, while kind 1
    // stays at 20230315.
    std::int64_t days = kind == 1 ? static_cast<std::int64_t>(std::floor(serial)) : timeDay;
    const std::int64_t seconds = rawSeconds - timeDay * kSecondsPerDay;
    days -= base;
    if (days < kFirstDay || days > kLastDay) return std::nullopt;

    // Exactly the length of the longest form, such as 2023-03-15 18:00:00.
    char16_t text[19];
    char16_t* out = text;
    if (kind == 1 || kind == 3) {
        const CivilDate date = civilFromDays(days);
        const bool iso = form == DateTextForm::Iso;
        out = putDigits(out, date.year, 4);
        if (iso) *out++ = '-';
        out = putDigits(out, date.month, 2);
        if (iso) *out++ = '-';
        out = putDigits(out, date.day, 2);
        if (kind == 3) *out++ = ' ';
    }
    if (kind != 1) {
        out = putDigits(out, seconds / 3600, 2);
        *out++ = ':';
        out = putDigits(out, seconds / 60 % 60, 2);
        *out++ = ':';
        out = putDigits(out, seconds % 60, 2);
    }
    const auto count = static_cast<std::size_t>(out - text);
    char16_t* const units = reserveUnits(buffer, count);
    std::memcpy(units, text, 2 * count);
    return PackedUtf16String::seal(units, count);
}

std::optional<std::int64_t> serialToEpochMilliseconds(double serial, bool date1904) {
    if (!std::isfinite(serial)) return std::nullopt;
    const std::int64_t base = date1904 ? kDaysTo1970From1904 : kDaysTo1970From1900;
    const double days = serial - static_cast<double>(base);
    // The midnight after the last day is excluded here, as nothing is rounded up. Serial 45000.5
    // lies 19431.5 days after 1970 and gives 1678881600000.
    if (days < static_cast<double>(kFirstDay) || days >= static_cast<double>(kLastDay + 1)) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc((serial - static_cast<double>(base)) * kMillisecondsPerDay));
}

}  // namespace brisvane
