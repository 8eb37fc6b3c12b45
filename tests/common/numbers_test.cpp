/*
 * Tests the conversions between numbers, dates and text. Parsing is compared bit by bit with the
 * expected double, and formatting with what snprintf writes for the same format and value. Formats
 * that are not a single floating-point conversion must be refused. The date tests cover the limits
 * of the calendar, and texts whose zone must be recognised without shifting the time.
 */
#include <bit>
#include <clocale>
#include <cmath>
#include <random>

#include "common/date_format.h"
#include "common/date_text.h"
#include "common/float_format.h"
#include "common/wide_double.h"
#include "core/packed_utf16_string.h"
#include "support/scratch_test.h"
#include "support/shell.h"

namespace brisvane {
namespace {

using Limits = std::numeric_limits<double>;

TEST(WideDouble, ReadsTheNumberAtTheStart) {
    // U+00AD, the soft hyphen, counts as a minus sign. An exponent without digits is left out, so
    // "7e" is 7. Numbers too large become the largest double and those too small the smallest
    // normal one, with their sign, while 1e-320 can still be held as a denormal.
    const std::pair<std::u16string, double> cases[] = {
        {u" \t12.50", 12.5},
        {u"+5.", 5},
        {u"\u00AD.25", -0.25},
        {u"12abc", 12},
        {u"0.000", 0},
        {u"0.00125", 0.00125},
        {u"1.5E+003", 1500},
        {u"15e-1", 1.5},
        {u"7e", 7},
        {u"0e400", 0},
        {u"1e400", Limits::max()},
        {u"-1e-400", -Limits::min()},
        {u"1e-320", 1e-320},
        {u"0.50000000000000000000e2", 50},
        {u"-INF", -Limits::infinity()},
        {u"NaN ", std::bit_cast<double>(kTaggedMissingDoubleBits)},
        {u"null", missingDouble()},
    };
    for (const auto& [text, number] : cases) {
        bool ok = false;
        // The bits are compared because a NaN equals nothing, not even itself, and because "NaN"
        // and "null" must give different missing values.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(parseWideDouble(text, ok)), std::bit_cast<std::uint64_t>(number))
            << number;
        EXPECT_TRUE(ok) << number;
    }
}

TEST(WideDouble, FailsWithAMissingKey) {
    for (const QString text : {"12,5", "-", ".", ".e5", "nano", "infinity", "nul", "x", "", " \n"}) {
        bool ok = true;
        // The number returned on failure tells the reason: 2^32 - 2 for an empty or blank text,
        // 2^32 - 1 for one that is no number.
        EXPECT_EQ(parseWideDouble(text.toStdU16String(), ok), text.trimmed().isEmpty() ? 4294967294.0 : 4294967295.0);
        EXPECT_FALSE(ok) << text.toStdString();
    }
}

std::string formatted(const char* format, double value) {
    const auto parsed = FloatFormat::parse(format);
    if (!parsed) return "refused";
    std::vector<char> room(parsed->maxLength());
    // write returns the length, and the string is built from it, without relying on a terminating
    // zero.
    return {room.data(), parsed->write(room.data(), value)};
}

TEST(FloatFormat, WritesWhatPrintfWrites) {
    for (const char* format :
         {"%g", "%.16g", "%.0g", "%.f", "%lf", "%.999f", "%.3e", "%G", "%+010.2f", "%999g", "%#g", "%a", "%%%.1f €"}) {
        for (const double value :
             {0.0, -0.0, 0.1, 9.3, -1234567.891, 1e-7, 2.5, -Limits::max(), Limits::denorm_min()}) {
            // The longest text is the lowest double under "%.999f": a sign, 309 digits, the point
            // and 999 decimals make 1310 characters.
            std::array<char, 2000> expected;
            std::snprintf(expected.data(), expected.size(), format, value);
            EXPECT_EQ(formatted(format, value), expected.data()) << format;
        }
    }
}

// Short decimals take a way of their own; their neighbours and the values just below powers of ten must not tell.
TEST(FloatFormat, WritesWhatPrintfWritesForManyNumbers) {
    // A fixed seed, so that a failure can be repeated.
    std::mt19937_64 random(7);
    std::vector<double> values = {9.3, 0.3, 1e15, 999999999999999.9, 0.0001, 0.000099999, 99.99999999999999, 1e-5};
    for (int i = 0; i < 20000; ++i) {
        // Gives a number of few digits: 12.34567 is rounded to 123457 and, divided by 10^3,
        // becomes 123.457.
        const double decimal = std::round(std::uniform_real_distribution(-1e6, 1e6)(random) * 1e4) /
                               std::pow(10.0, static_cast<int>(random() % 8));
        values.push_back(decimal);
        // The next double towards zero needs far more digits than the short decimal, but looks the
        // same at low precision.
        values.push_back(std::nextafter(decimal, 0.0));
        // Powers from 10^-10 to 10^19, lowered by up to 7 parts in 10^16, where rounding may carry
        // into a further digit and change the exponent.
        values.push_back(std::pow(10.0, static_cast<int>(random() % 30) - 10) *
                         (1 - 1e-16 * static_cast<double>(random() % 8)));
        // The shift clears the sign and the top bit of the exponent, so the value is finite, not
        // negative and below 2.
        values.push_back(std::bit_cast<double>(random() >> 2));
    }
    for (const char* format : {"%g", "%.1g", "%.10g", "%.15g", "%.16g", "%.17g"}) {
        const auto parsed = FloatFormat::parse(format);
        std::vector<char> room(parsed->maxLength());
        for (const double value : values) {
            std::array<char, 400> expected;
            std::snprintf(expected.data(), expected.size(), format, value);
            ASSERT_EQ(std::string(room.data(), parsed->write(room.data(), value)), expected.data())
                << format << ' ' << std::bit_cast<std::uint64_t>(value);
        }
    }
}

TEST(FloatFormat, RefusesAllButOneFloatingPointConversion) {
    for (const char* format :
         {"", "g", "%%g", "%d", "%s", "%n", "%g%g", "%g%", "%*g", "%.*f", "%Lg", "%1$g", "%'f", "%9999f", "%.9999f"}) {
        EXPECT_EQ(formatted(format, 1), "refused") << format;
    }
    // Width and precision may go up to 999. The last format has a precision beyond the range of
    // int, which must be refused as too large too.
    for (const char* format : {"%1000g", "%.1000f", "%-01000.3e", "%.99999999999999999999g"}) {
        EXPECT_EQ(formatted(format, 1), "refused") << format;
        EXPECT_EQ(FloatFormat::whyRefused(format), FloatFormat::Refusal::Above999) << format;
    }
    EXPECT_EQ(FloatFormat::whyRefused("%g%g"), FloatFormat::Refusal::NotOneConversion);
    // The leading zero does not count towards the limit. The result is "0.", followed by 999
    // decimals: 1001 characters.
    EXPECT_EQ(formatted("%.0999f", 0.5).size(), 1001);
}

using InAnotherLocale = ScratchTest;

TEST_F(InAnotherLocale, FloatFormatKeepsItsPoint) {
    // Compiles a locale with a decimal comma into the scratch folder, so the test does not depend
    // on the locales installed.
    outputOf("localedef -i de_DE -f ISO-8859-1 ./comma");
    const ScopedVariable locales("LOCPATH", std::filesystem::current_path());
    // Copied into a string, since the next setlocale call may overwrite what the pointer shows.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "comma"));
    // Proves that the comma is in force; otherwise the next check would pass without testing
    // anything.
    EXPECT_EQ(std::to_string(1.5), "1,500000");
    EXPECT_EQ(formatted("%g", 1.5) + formatted("%+.2f", 1.5), "1.5+1.50");
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(DateText, CoversTheYearsOfFourDigits) {
    // The days are Julian day numbers; 2451545 is 1 January 2000. Milliseconds outside the day
    // wrap around without moving the date: a full 86'400'000 shows midnight of the same day, and
    // -1000 shows 23:59:59. Day 5373485 would be the first of the year 10000, so it gives an empty
    // text, as day 0 does.
    const std::tuple<std::int64_t, std::int64_t, QString> cases[] = {
        {2451545, 43'200'000, "20000101 12:00:00"},
        {2451604, 86'399'999, "20000229 23:59:59"},
        {1721426, 86'400'000, "00010101 00:00:00"},
        {5373484, -1000, "99991231 23:59:59"},
        {0, 0, ""},
        {5373485, 0, ""},
    };
    RowBuffer buffer;
    for (const auto& [day, milliseconds, text] : cases) {
        EXPECT_EQ(qStringFromBytes(dateTimeCell(buffer, day, milliseconds)), text);
    }
}

// The zone is read, and the date and time stay as the text shows them.
TEST(DateFormat, ReadsTextsWithAZone) {
    constexpr std::int64_t kNoon = 1'616'934'600'000;  // 2021-03-28 12:30 UTC
    // The result is the date and time as written, counted as if they were UTC: "+02:00" does not
    // subtract two hours. A format that asks for a zone refuses a text without one, hence the
    // nullopt.
    const std::tuple<QString, QString, std::optional<std::int64_t>> cases[] = {
        {"2021-03-28 12:30 +02:00", "yyyy-MM-dd hh:mm t", kNoon},
        {"2021-03-28 12:30 UTC+02:00", "yyyy-MM-dd hh:mm t", kNoon},
        {"2021-03-28 12:30 CET", "yyyy-MM-dd hh:mm t", kNoon},
        {"2021-03-28 12:30 Z", "yyyy-MM-dd hh:mm t", kNoon},
        {"2021-03-28 02:30 Europe/Brussels", "yyyy-MM-dd hh:mm t", kNoon - 10 * 3'600'000},
        {"2021-03-28 12:30", "yyyy-MM-dd hh:mm t", std::nullopt},
        {"2021-03-28 at 12:30", "yyyy-MM-dd 'at' hh:mm", kNoon},
        {"2021-03-28 02:30", "yyyy-MM-dd hh:mm", kNoon - 10 * 3'600'000},
    };
    // In Brussels the clocks went from 02:00 to 03:00 on that day, so 02:30 does not exist there.
    // A conversion through local time would move it.
    const ScopedVariable zone("TZ", "Europe/Brussels");
    ::tzset();
    for (const auto& [text, format, milliseconds] : cases) {
        EXPECT_EQ(utcMilliseconds(text, format), milliseconds) << text.toStdString();
    }
    ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace brisvane
