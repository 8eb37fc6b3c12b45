/*
 * Builds a fixed-width text of a day and a time. The day goes through the calendar of <chrono>,
 * the time is first brought into one day, and a running pointer then puts the digits into units
 * reserved from the row buffer.
 */
#include "common/date_text.h"

#include <chrono>

#include "common/cells.h"

namespace brisvane {
namespace {

constexpr std::int64_t kJulianDayOf1970 = 2'440'588;
constexpr std::int64_t kFirstJulianDay = 1'721'426;  // 0001-01-01
constexpr std::int64_t kLastJulianDay = 5'373'484;   // 9999-12-31

// Fills the field from its right end, so 7 with a count of 2 becomes "07". The value must not be
// negative, and digits beyond the count are dropped.
char16_t* putDigits(char16_t* out, std::int64_t value, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char16_t>('0' + value % 10);
    return out + count;
}

}  // namespace

Cell dateTimeCell(RowBuffer& buffer, std::int64_t julianDay, std::int64_t milliseconds) {
    namespace chrono = std::chrono;
    if (julianDay < kFirstJulianDay || julianDay > kLastJulianDay) return kEmptyTextCell;
    const chrono::year_month_day date{chrono::sys_days(chrono::days(julianDay - kJulianDayOf1970))};
    // The remainder of a negative time is negative, hence the added day: -1 ms becomes 86,399,999
    // ms, which shows as 23:59:59.
    const std::int64_t seconds =
        (milliseconds % kMillisecondsPerDay + kMillisecondsPerDay) % kMillisecondsPerDay / 1000;

    constexpr std::size_t kLength = 17;
    char16_t* const units = reserveUnits(buffer, kLength);
    char16_t* out = putDigits(units, static_cast<int>(date.year()), 4);
    out = putDigits(out, static_cast<unsigned>(date.month()), 2);
    out = putDigits(out, static_cast<unsigned>(date.day()), 2);
    *out++ = ' ';
    out = putDigits(out, seconds / 3600, 2);
    *out++ = ':';
    out = putDigits(out, seconds / 60 % 60, 2);
    *out++ = ':';
    putDigits(out, seconds % 60, 2);
    return PackedUtf16String::seal(units, kLength);
}

}  // namespace brisvane
