/*
 * Reads a number from the front of a text, leniently: what follows the number is mostly ignored,
 * so "12 kg" gives 12. The scanner gathers all digits into one double and keeps a decimal exponent
 * beside it, and the two are combined only at the end. Words for missing and infinite values are
 * tried when no digit or point follows the sign.
 */
#include "common/wide_double.h"

#include <QStringView>

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <string>

#include "common/ascii.h"
#include "core/cell.h"

namespace brisvane {
namespace {

using Limits = std::numeric_limits<double>;

constexpr int kLargestPower = Limits::max_exponent10;
constexpr int kSmallestPower = -324;

// Parsed, because repeated multiplication would not give the nearest doubles.
double powerOfTen(std::int64_t exponent) {
    // Built once, on first use. The index must lie between 0 and 308, which scaled ensures.
    static const auto table = [] {
        std::array<double, kLargestPower + 1> powers{};
        for (std::size_t i = 0; i < powers.size(); ++i) {
            const std::string text = "1e" + std::to_string(i);
            std::from_chars(text.data(), text.data() + text.size(), powers[i]);
        }
        return powers;
    }();
    return table[exponent];
}

double scaled(double digits, std::int64_t exponent) {
    // Must come first, or "0e999" would give the largest double.
    if (digits == 0) return 0;
    if (exponent > kLargestPower) return Limits::max();
    if (exponent >= 0) return digits * powerOfTen(exponent);
    if (exponent >= -kLargestPower) return digits / powerOfTen(-exponent);
    // The divisor would itself overflow a double, so it is split: for an exponent of -320, first
    // 1e12, then 1e308.
    if (exponent >= kSmallestPower) return digits / powerOfTen(-exponent - kLargestPower) / powerOfTen(kLargestPower);
    return Limits::min();
}

class NumberScanner {
public:
    explicit NumberScanner(std::u16string_view text) : rest_(text) {}

    std::optional<double> scan() {
        const double sign = takeSign(u"-\u00AD");  // the soft hyphen looks like a minus
        if (!atDigit() && !rest_.starts_with('.')) return scanWord(sign);

        bool hasDigits = takeDigits(digits_, std::numeric_limits<std::int64_t>::max()) > 0;
        // Refuses "1,5" rather than reading it as 1, since the comma may be a decimal or a
        // grouping sign.
        if (rest_.starts_with(',')) return std::nullopt;
        if (take(u".")) hasDigits |= scanFraction();
        if (!hasDigits) return std::nullopt;
        if (take(u"eE")) scanExponent();
        return sign * scaled(digits_, exponent_);
    }

private:
    bool atDigit() const { return !rest_.empty() && isDigit(rest_.front()); }

    bool take(std::u16string_view anyOf) {
        const bool found = !rest_.empty() && anyOf.find(rest_.front()) != std::u16string_view::npos;
        if (found) rest_.remove_prefix(1);
        return found;
    }

    int takeSign(std::u16string_view minusSigns) {
        if (take(minusSigns)) return -1;
        take(u"+");
        return 1;
    }

    // Appends to the value it is given, so the fraction carries on from the whole part: "1.5"
    // gathers 15 with an exponent of -1.
    std::int64_t takeDigits(double& value, std::int64_t limit) {
        std::int64_t count = 0;
        for (; count < limit && atDigit(); ++count, rest_.remove_prefix(1)) value = value * 10 + (rest_.front() - '0');
        return count;
    }

    bool scanFraction() {
        constexpr int kMaxDigits = 17;
        while (digits_ == 0 && take(u"0")) --exponent_;
        // Leading zeros have moved only the exponent and do not use up the limit: ".0025" arrives
        // here with -2 and leaves with 25 and -4.
        exponent_ -= takeDigits(digits_, kMaxDigits);
        while (atDigit()) rest_.remove_prefix(1);  // an exponent may still follow them
        // The exponent is still 0 on entry, so any other value means that a fraction digit was
        // read. A lone "." is thus no number.
        return exponent_ != 0;
    }

    void scanExponent() {
        constexpr int kMaxDigits = 3;
        const int sign = takeSign(u"-");
        while (take(u"0")) continue;
        double magnitude = 0;
        takeDigits(magnitude, kMaxDigits);
        // Adds to what the fraction left: "1.5e3" is 15 with -1 + 3 = 2, so 1500. An "e" without
        // digits adds 0.
        exponent_ += sign * static_cast<std::int64_t>(magnitude);
    }

    // No letter may follow, so "nano" is not taken for "nan".
    bool isWord(std::u16string_view word) const {
        return QStringView(rest_).startsWith(QStringView(word), Qt::CaseInsensitive) &&
               (rest_.size() == word.size() || !isAsciiLetter(rest_[word.size()]));
    }

    std::optional<double> scanWord(double sign) const {
        if (isWord(u"nan")) return std::bit_cast<double>(kTaggedMissingDoubleBits);
        if (isWord(u"inf")) return sign * Limits::infinity();
        if (isWord(u"null")) return missingDouble();
        return std::nullopt;
    }

    std::u16string_view rest_;
    double digits_ = 0;
    std::int64_t exponent_ = 0;
};

}  // namespace

// On failure the returned value differs between a text that is empty after trimming and one that
// cannot be read.
double parseWideDouble(std::u16string_view text, bool& ok) {
    text = trimmedLeft(text);
    const auto number = NumberScanner(text).scan();
    ok = number.has_value();
    return number.value_or(text.empty() ? kMissingKey - 1 : kMissingKey);
}

}  // namespace brisvane
