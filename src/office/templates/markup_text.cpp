/*
 * Converts UTF-16 cell texts to the escaped UTF-8 that stands in a part, and builds the forms
 * under which a text may be found there. markupSpellings starts from the output of
 * appendMarkupText, so searching and writing agree on how "&", "<" and ">" look.
 */
#include "office/templates/markup_text.h"

#include <algorithm>
#include <array>

#include "common/ascii.h"
#include "common/utf.h"

namespace brisvane {
namespace {

constexpr bool isXmlCharacter(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

bool appendMarkupText(std::string& out, std::u16string_view text, const LineBreaks& breaks, bool forAttribute) {
    bool replaced = false;
    while (!text.empty()) {
        if (breaks.crLf && (text.front() == u'\r' || text.front() == u'\n')) {
            // CR LF counts as one break, so it yields form once and not twice.
            const bool pair = text.front() == u'\r' && text.size() > 1 && text[1] == u'\n';
            text.remove_prefix(pair ? 2 : 1);
            // Appended without escaping, since form may itself be markup, as kWordBreak is.
            out += breaks.form;
            continue;
        }
        if (breaks.backslashN && text.front() == u'\\' && text.size() > 1 && text[1] == u'n') {
            text.remove_prefix(2);
            out += breaks.form;
            continue;
        }
        // Removes the character from text, so each round moves forward.
        char32_t c = takeCodePoint(text);
        switch (c) {
            case U'&':
                out += "&amp;";
                continue;
            case U'<':
                out += "&lt;";
                continue;
            case U'>':
                out += "&gt;";
                continue;
            case U'"':
                out += forAttribute ? "&quot;" : "\"";
                continue;
            default:
                break;
        }
        if (!isXmlCharacter(c)) {
            c = 0xFFFD;
            replaced = true;
        }
        std::array<char, 4> bytes{};
        out.append(bytes.data(), appendUtf8(bytes.data(), c));
    }
    return replaced;
}

std::vector<std::string> markupSpellings(std::u16string_view text) {
    std::string plain;
    static_cast<void>(appendMarkupText(plain, text, {}));
    std::vector<std::string> spellings;
    // A text with both kinds of quotation mark gives four spellings, with one kind two. All marks
    // of one kind are treated alike within a spelling, and the form with plain marks comes first.
    for (const bool quot : {false, true}) {
        for (const bool apos : {false, true}) {
            std::string spelling;
            for (const char c : plain) {
                spelling += c == '"' && quot ? "&quot;" : c == '\'' && apos ? "&apos;" : std::string(1, c);
            }
            if (std::find(spellings.begin(), spellings.end(), spelling) == spellings.end())
                spellings.push_back(std::move(spelling));
        }
    }
    return spellings;
}

bool hasOuterBlanks(std::u16string_view text) {
    // The emptiness test must come first, as front and back need a character.
    return !text.empty() && (isWhiteSpace(text.front()) || isWhiteSpace(text.back()));
}

}  // namespace brisvane
