/*
 * Gives the parser tests a text form of a token stream and a source with controlled read sizes.
 * tokensOf pulls tokens until the data ends, an error comes or the limit is reached, and utf8Of
 * turns their UTF-16 parts into the bytes of the result. TrickleSource feeds a parser from memory.
 */
#pragma once

#include <QString>

#include <algorithm>
#include <string>

#include "markup/pull_parser.h"

namespace brisvane {

// The length travels with the data, so a NUL inside the text survives.
inline std::string utf8Of(std::u16string_view text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toString().toStdString();
}

// The tokens of a document as one line each: "<a x=1>", "</a>", "'text'", "!clear", "?declaration", "error 9".
inline std::string tokensOf(PullParser& parser, int limit = 10000) {
    std::string out;
    // The limit stops a parser that never ends; the result then breaks off without a mark.
    for (int i = 0; i < limit; ++i) {
        const PullToken token = parser.nextToken();
        switch (token) {
            case PullToken::StartTag:
                out += "<" + utf8Of(parser.name());
                for (int a = 0; a < parser.attributeCount(); ++a) {
                    out += " " + utf8Of(parser.attributeName(a)) + "=" + utf8Of(parser.getAttributeValue(a));
                }
                out += ">";
                break;
            case PullToken::EndTag:
                out += "</" + utf8Of(parser.name()) + ">";
                break;
            case PullToken::Text:
                out += "'" + utf8Of(parser.text()) + "'";
                break;
            case PullToken::ClearSection:
                out += "!" + utf8Of(parser.clearSection().value);
                break;
            case PullToken::Declaration:
                out += "?" + utf8Of(parser.name());
                break;
            case PullToken::EndOfData:
                return out;
            case PullToken::Error:
                // An error closes the string without the blank that follows other tokens.
                return out + "error " + std::to_string(parser.error());
            default:
                out += "?";
        }
        out += " ";
    }
    return out;
}

// Delivers a text's bytes a few at a time, as a slow file would; the first read may give more.
class TrickleSource final : public ByteSource {
public:
    TrickleSource(std::string bytes, std::size_t step, std::size_t firstStep = 0)
        : bytes_(std::move(bytes)), step_(step), firstStep_(firstStep == 0 ? step : firstStep) {}

    std::ptrdiff_t read(std::span<char> buffer) override {
        // With 62 bytes, a step of 3 and a first step of 27, the reads give 27, eleven times 3,
        // then 2, then 0 for the end. A step of 0 would look like the end at once.
        const std::size_t count = std::min({buffer.size(), next_ == 0 ? firstStep_ : step_, bytes_.size() - next_});
        std::copy_n(bytes_.data() + next_, count, buffer.data());
        next_ += count;
        return static_cast<std::ptrdiff_t>(count);
    }
    void reset() override {}
    // Back at the start, the next read uses the first step again.
    void rewind() { next_ = 0; }

private:
    std::string bytes_;
    std::size_t step_;
    std::size_t firstStep_;
    std::size_t next_ = 0;
};

}  // namespace brisvane
