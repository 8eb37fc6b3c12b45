#pragma once

#include <QString>

#include <charconv>
#include <optional>
#include <string>

namespace brisvane {

// A "floatToString" setting: a printf format with exactly one floating-point conversion. No locale affects it.
class FloatFormat {
public:
    // Nothing for any other format, and for a width or precision above 999.
    static std::optional<FloatFormat> parse(const QString& format);
    // Why `parse` refused a format.
    enum class Refusal { NotOneConversion, Above999 };
    static Refusal whyRefused(const QString& format);

    // The room that `write` needs.
    std::size_t maxLength() const { return maxLength_; }
    // Writes UTF-8 and returns its end.
    char* write(char* out, double value) const;

private:
    FloatFormat() = default;
    char* writeWithPrintf(char* out, double value) const;
    char* writeShortDecimal(char* out, double value) const;

    std::string format_;
    std::size_t maxLength_ = 0;
    std::optional<std::chars_format> plainStyle_;  // set when to_chars can do all of it
    int precision_ = 0;
};

}  // namespace brisvane
