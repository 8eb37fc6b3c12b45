#include "common/float_format.h"

#include <QRegularExpression>

#include <algorithm>
#include <clocale>
#include <cstdio>

namespace brisvane {
namespace {

std::optional<std::chars_format> styleOf(const QString& conversion) {
    if (conversion == "g") return std::chars_format::general;
    if (conversion == "f") return std::chars_format::fixed;
    if (conversion == "e") return std::chars_format::scientific;
    return std::nullopt;
}

}  // namespace

std::optional<FloatFormat> FloatFormat::parse(const QString& format) {
    static const QRegularExpression kShape(
        R"(\A(?<before>(?:[^%\0]|%%)*+)%(?<layout>[-+ #0]*\d{0,3})(?<precision>\.\d{0,3})?l?)"
        R"((?<conversion>[aAeEfFgG])(?<after>(?:[^%\0]|%%)*+)\z)");
    const QRegularExpressionMatch match = kShape.match(format);
    if (!match.hasMatch()) return std::nullopt;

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

char* FloatFormat::write(char* out, double value) const {
    if (!plainStyle_) return writeWithPrintf(out, value);
    return std::to_chars(out, out + maxLength_, value, *plainStyle_, precision_).ptr;
}

char* FloatFormat::writeWithPrintf(char* out, double value) const {
    static const locale_t kPlainLocale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    const locale_t previous = ::uselocale(kPlainLocale);
    const int length = std::snprintf(out, maxLength_, format_.c_str(), value);
    ::uselocale(previous);
    return out + std::max(length, 0);
}

}  // namespace brisvane
