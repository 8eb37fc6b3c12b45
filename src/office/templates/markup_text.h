#pragma once

#include <string>
#include <string_view>
#include <vector>

// Cell texts as they stand in the XML of Word and PowerPoint parts.
namespace brisvane {

struct LineBreaks {
    bool crLf = false;        // CR LF, CR and LF
    bool backslashN = false;  // the two characters \ and n
    std::string_view form;    // what a break becomes
};

// Inside a Word text element, a break closes it and opens it again: a "w:br" inside "w:t" is lost.
inline constexpr std::string_view kWordBreak = "</w:t><w:br/><w:t xml:space=\"preserve\">";

// Appends a text in UTF-8 with "&", "<", ">" and, for an attribute, '"' escaped. A character that XML cannot hold,
// a lone surrogate among them, becomes U+FFFD, so that the part stays well-formed whatever the cell holds; the
// answer tells whether that happened.
[[nodiscard]] bool appendMarkupText(std::string& out, std::u16string_view text, const LineBreaks& breaks,
                                    bool forAttribute = false);

// The ways in which a part may hold a text: "&", "<" and ">" as entities, and each quotation mark as it stands or
// as an entity, as programs differ in that. One spelling for a text without quotation marks.
std::vector<std::string> markupSpellings(std::u16string_view text);

// Whether Word would drop blanks of the text at either end, unless its element preserves them.
bool hasOuterBlanks(std::u16string_view text);

}  // namespace brisvane
