#include "common/float_format.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace brisvane {
namespace {

std::optional<std::chars_format> styleOf(const QString& conversion) {
    if (conversion == "g") return std::chars_format::general;
    if (conversion == "f") return std::chars_format::fixed;
    if (conversion == "e") return std::chars_format::scientific;
    return std::nullopt;
}

// Powers of ten that a double holds exactly.
constexpr std::array<double, 18> kPowersOfTen = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                                 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};
constexpr double kLargestWhole = 1e15;

int digitsOf(double whole) {
    int digits = 1;
    while (digits < std::ssize(kPowersOfTen) && whole >= kPowersOfTen[digits]) ++digits;
    return digits;
}

// a * b - c, rounded once, where c is close to the product.
double productLess(double a, double b, double c) {
#ifdef __FMA__
    return std::fma(a, b, -c);
#else
    // Dekker's product: the rounded product and its exact error.
    const auto split = [](double x) {
        const double scaled = 134217729.0 * x;  // 2^27 + 1
        const double high = scaled - (scaled - x);
        return std::pair(high, x - high);
    };
    const double product = a * b;
    const auto [aHigh, aLow] = split(a);
    const auto [bHigh, bLow] = split(b);
    const double error = ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
    return (product - c) + error;
#endif
}

// 10 to the power of a count that is not above 0, or 0 below the powers that matter here.
double tenToThe(int exponent) {
    constexpr std::array<double, 23> kNegativePowers = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                                        1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                                        1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
    return -exponent < std::ssize(kNegativePowers) ? kNegativePowers[-exponent] : 0.0;
}

// Writes the digits of a whole number, with a point before its last `decimals` digits.
char* writeFixed(char* out, bool negative, std::uint64_t whole, int digits, int decimals) {
    if (negative) *out++ = '-';
    if (decimals >= digits) {
        *out++ = '0';
        *out++ = '.';
        out = std::fill_n(out, decimals - digits, '0');
        decimals = digits;
    }
    char* const end = out + digits + (decimals > 0 && decimals < digits ? 1 : 0);
    char* next = end;
    for (int written = 0; written < digits; ++written) {
        if (written == decimals && written > 0) *--next = '.';
        *--next = static_cast<char>('0' + whole % 10);
        whole /= 10;
    }
    return end;
}

// A format of one floating-point conversion, whatever its width and precision.
QRegularExpressionMatch shapeOf(const QString& format) {
    static const QRegularExpression kShape(
        R"(\A(?<before>(?:[^%\0]|%%)*+)%(?<layout>[-+ #0]*(?<width>\d*))(?<precision>\.(?<digits>\d*))?l?)"
        R"((?<conversion>[aAeEfFgG])(?<after>(?:[^%\0]|%%)*+)\z)");
    return kShape.match(format);
}

// Whether a width or precision of the format lies above 999.
bool isAbove999(QStringView digits) {
    while (digits.startsWith(u'0')) digits = digits.mid(1);
    return digits.size() > 3;
}

}  // namespace

std::optional<FloatFormat> FloatFormat::parse(const QString& format) {
    const QRegularExpressionMatch match = shapeOf(format);
    if (!match.hasMatch() || isAbove999(match.capturedView(u"width")) || isAbove999(match.capturedView(u"digits"))) {
        return std::nullopt;
    }

    FloatFormat parsed;
    parsed.format_ = format.toStdString();
    const QString precision = match.captured("precision");
    parsed.precision_ = precision.isEmpty() ? 6 : precision.mid(1).toInt();
    const QString layout = match.captured("layout");
    if ((match.captured("before") + layout + match.captured("after")).isEmpty()) {
        parsed.plainStyle_ = styleOf(match.captured("conversion"));
    }

    constexpr std::size_t kLongestWithoutFraction = 320;  // the largest double under %f, with sign, point and NUL
    constexpr std::size_t kLargestWidth = 999;
    parsed.maxLength_ =
        parsed.format_.size() + kLongestWithoutFraction + parsed.precision_ + (layout.isEmpty() ? 0 : kLargestWidth);
    return parsed;
}

FloatFormat::Refusal FloatFormat::whyRefused(const QString& format) {
    return shapeOf(format).hasMatch() ? Refusal::Above999 : Refusal::NotOneConversion;
}

char* FloatFormat::write(char* out, double value) const {
    if (!plainStyle_) return writeWithPrintf(out, value);
    if (plainStyle_ == std::chars_format::general) {
        if (char* const end = writeShortDecimal(out, value)) return end;
    }
    return std::to_chars(out, out + maxLength_, value, *plainStyle_, precision_).ptr;
}

// Most values of a table are short decimals, such as 292.86. %g rounds the double to so many digits; when the nearest
// decimal of a few digits lies within half a step of that rounding, it is what %g writes, in fixed notation. Anything
// that is not clearly so is left to the general conversion.
char* FloatFormat::writeShortDecimal(char* out, double value) const {
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < kLargestWhole)) return nullptr;
    for (int decimals = 0; decimals < std::ssize(kPowersOfTen); ++decimals) {
        const double scale = kPowersOfTen[decimals];
        const double scaled = magnitude * scale;
        if (scaled >= kLargestWhole) return nullptr;
        const auto wholeNumber = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled + 0.5));
        const auto whole = static_cast<double>(wholeNumber);
        constexpr double kFarFromWhole = 1e-3;  // far more than any half step below
        if (wholeNumber == 0 || std::fabs(scaled - whole) > kFarFromWhole) continue;
        const int digits = digitsOf(whole);
        if (digits > precision_) return nullptr;
        const double error = productLess(magnitude, scale, whole);
        // Just below a power of ten, the steps of the rounding are ten times finer.
        const bool belowPowerOfTen = error < 0 && whole == kPowersOfTen[digits - 1];
        const double halfStep = 0.5 * tenToThe(digits - precision_ - (belowPowerOfTen ? 1 : 0));
        if (std::fabs(error) < halfStep * (1 - 1e-6)) {
            if ((decimals > 0 && wholeNumber % 10 == 0) || digits - 1 - decimals < -4) return nullptr;
            return writeFixed(out, value < 0, wholeNumber, digits, decimals);
        }
    }
    return nullptr;
}

char* FloatFormat::writeWithPrintf(char* out, double value) const {
    static const locale_t kPlainLocale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    const locale_t previous = ::uselocale(kPlainLocale);
    const int length = std::snprintf(out, maxLength_, format_.c_str(), value);
    ::uselocale(previous);
    return out + std::max(length, 0);
}

}  // namespace brisvane
