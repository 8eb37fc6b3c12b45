#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "common/iconv_converter.h"

namespace brisvane {

// Turns the texts of a statistical file, in the file's own encoding, into UTF-16. A byte sequence that means nothing
// in that encoding is dropped, and the loss is remembered. ASCII texts cost no call of iconv.
class StatText {
public:
    // Nothing when iconv does not know the encoding.
    static std::optional<StatText> forEncoding(const std::string& name);

    // Writes at most one unit for each byte and returns their end.
    char16_t* convert(std::string_view bytes, char16_t* units);
    // The same for a text that is not all ASCII.
    char16_t* convertSlowly(std::string_view bytes, char16_t* units);
    QString text(std::string_view bytes);

    // Whether bytes were dropped since the last call.
    bool takeLossFlag() { return std::exchange(lost_, false); }

private:
    StatText(IconvConverter converter, bool utf8) : converter_(std::move(converter)), utf8_(utf8) {}
    char16_t* decodeUtf8(std::string_view bytes, char16_t* units);

    IconvConverter converter_;
    bool utf8_;  // decoded here, which is quicker
    bool lost_ = false;
};

}  // namespace brisvane
