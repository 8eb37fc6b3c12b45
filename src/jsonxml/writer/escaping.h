#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Texts as they stand in a written document. Each pair has a routine that counts the units that a text takes once
// escaped, and one that writes them and answers their end. The most that one unit becomes is kMaxEscapedUnits.
namespace brisvane {

inline constexpr std::size_t kMaxEscapedUnits = 6;

// Inside a JSON string: quotes, backslashes, control characters and lone surrogates are escaped. The line feed stands
// as it is unless `escapeLineFeeds`.
std::size_t jsonEscapedLength(std::u16string_view text, bool escapeLineFeeds);
char16_t* writeJsonEscaped(char16_t* out, std::u16string_view text, bool escapeLineFeeds);

// XML texts. A character that XML cannot hold becomes U+FFFD, and sets `replaced`.
// Element text: '<', '&', a carriage return, and a '>' that may close "]]>", also with the value before it.
std::size_t xmlTextEscapedLength(std::u16string_view text);
char16_t* writeXmlTextEscaped(char16_t* out, std::u16string_view text, bool& replaced);
// Attribute values: '"', '&', '<', tab, line feed and carriage return.
std::size_t xmlAttributeEscapedLength(std::u16string_view text);
char16_t* writeXmlAttributeEscaped(char16_t* out, std::u16string_view text, bool& replaced);

// A text as it stands, but for lone surrogates, which UTF-8 cannot hold: each becomes U+FFFD, and sets `replaced`.
// The text keeps its length.
char16_t* writeWithoutLoneSurrogates(char16_t* out, std::u16string_view text, bool& replaced);

// A column's name as an XML element or attribute name: each character that may not stand there becomes _xHHHH_, and so
// does the '_' of "_x". One colon between a prefix other than "xmlns" and a local name stays; any other colon would
// make a name that namespace-aware parsers refuse.
std::u16string xmlName(std::u16string_view name);

}  // namespace brisvane
