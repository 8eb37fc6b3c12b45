#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

// The texts of SpreadsheetML that the workbook writer builds.
namespace brisvane {

// The letters of a 0-based column: 0 is A, 25 Z, 26 AA, 701 ZZ, 702 AAA, 16383 XFD. Writes at most 4 and returns
// their end.
char* columnLetters(char* out, int column);
std::string columnLetters(int column);

// The most that xlsxEscape writes for one unit.
inline constexpr std::size_t kMaxEscapedBytesPerUnit = 7;

// Writes a cell's text as UTF-8 content of a <t> or <f> element and returns its end. "<" and "&" become entities and
// the ">" of "]]>" too; control characters, and units that XML cannot hold, become the format's escape _xHHHH_; an
// underscore that would start such an escape is escaped itself; U+FFFE becomes an underscore.
char* xlsxEscape(char* out, std::u16string_view text);
// How many bytes xlsxEscape writes.
std::size_t xlsxEscapedLength(std::u16string_view text);

// A text for an attribute value or an element's content, as UTF-8: "&", "<" and the quotation mark become entities.
// A character that XML cannot hold becomes U+FFFD, and `replaced` is set.
std::string escapeXmlAmpQuote(QStringView text, bool& replaced);

// Decodes the entities that the escaping above makes, and "&gt;" and "&apos;", with "&amp;" last.
QString unescapeXmlEntities(std::string_view text);

}  // namespace brisvane
