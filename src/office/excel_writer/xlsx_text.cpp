/*
 * Turns column numbers and cell or attribute texts into the character form a SpreadsheetML part
 * needs, and decodes entities again. The functions that take a char* write into the caller's
 * buffer, which must have enough room; they add no terminating zero and return the new end, so
 * calls can be chained. xlsxEscapedLength takes the same branches as xlsxEscape, so a change to
 * one must be made in the other too.
 */
#include "office/excel_writer/xlsx_text.h"

#include <array>

#include "common/utf.h"

namespace brisvane {
namespace {

// For each ASCII unit: 0 is copied as it is; anything else needs a look.
constexpr std::array<bool, 128> kNeedsLook = [] {
    std::array<bool, 128> table{};
    // Tab, line feed and carriage return are among these, so a line feed in a cell is written as
    // _x000A_.
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    for (const char c : {'<', '&', '>', '_'}) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

constexpr bool isHexDigit(char16_t unit) {
    return (unit >= '0' && unit <= '9') || (unit >= 'A' && unit <= 'F') || (unit >= 'a' && unit <= 'f');
}

// _xHHHH_ at the start of the text.
bool startsWithEscape(std::u16string_view text) {
    // The size test comes first, so that the fixed indexes below stay in range. The x must be
    // lower case, while the digits may have either case.
    if (text.size() < 7 || text[0] != '_' || text[1] != 'x' || text[6] != '_') return false;
    for (std::size_t i = 2; i < 6; ++i) {
        if (!isHexDigit(text[i])) return false;
    }
    return true;
}

char* writeEscape(char* out, char32_t unit) {
    constexpr char kHex[] = "0123456789ABCDEF";
    *out++ = '_';
    *out++ = 'x';
    for (int shift = 12; shift >= 0; shift -= 4) *out++ = kHex[(unit >> shift) & 0xF];
    *out++ = '_';
    return out;
}

char* copyPiece(char* out, std::string_view piece) {
    for (const char c : piece) *out++ = c;
    return out;
}

}  // namespace

char* columnLetters(char* out, int column) {
    // Columns 0 to 701 take one or two letters, 702 to 18277 take three, and those from 18278 on
    // take four.
    constexpr int kTwoLetters = 26 + 26 * 26;
    constexpr int kThreeLetters = kTwoLetters + 26 * 26 * 26;
    const auto letter = [](int index) { return static_cast<char>('A' + index); };
    if (column < 26) {
        *out++ = letter(column);
    } else if (column < kTwoLetters) {
        *out++ = letter(column / 26 - 1);
        *out++ = letter(column % 26);
    } else {
        // Counts from the first column with three letters, as this notation has no zero digit.
        // Column 16383 gives 15681: 15681 / 676 is 23 (X), and the remainder 133 gives 133 / 26 =
        // 5 (F) and 133 % 26 = 3 (D).
        int rest = column - kTwoLetters;
        if (column >= kThreeLetters) {
            rest = column - kThreeLetters;
            *out++ = letter(rest / (26 * 26 * 26));
            rest %= 26 * 26 * 26;
        }
        *out++ = letter(rest / (26 * 26));
        *out++ = letter(rest % (26 * 26) / 26);
        *out++ = letter(rest % 26);
    }
    return out;
}

std::string columnLetters(int column) {
    char letters[4];
    return {letters, columnLetters(letters, column)};
}

char* xlsxEscape(char* out, std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            if (!kNeedsLook[unit]) {
                *out++ = static_cast<char>(unit);
            } else if (unit < 0x20) {
                out = writeEscape(out, unit);
            } else if (unit == '<') {
                out = copyPiece(out, "&lt;");
            } else if (unit == '&') {
                out = copyPiece(out, "&amp;");
            } else if (unit == '>') {
                out = i >= 2 && text[i - 1] == ']' && text[i - 2] == ']' ? copyPiece(out, "&gt;") : copyPiece(out, ">");
            } else {
                // The text _x0041_ becomes _x005F_x0041_, which reads back as the seven characters
                // typed and not as A.
                out = startsWithEscape(text.substr(i)) ? writeEscape(out, unit) : copyPiece(out, "_");
            }
        } else if (unit == 0xFFFE) {
            *out++ = '_';
        } else if (unit == 0xFFFF) {
            out = writeEscape(out, unit);
        } else if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low unit is
            // then skipped, as it is already used.
            out = appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            out = writeEscape(out, unit);
        } else {
            out = appendUtf8(out, unit);
        }
    }
    return out;
}

std::size_t xlsxEscapedLength(std::u16string_view text) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            if (!kNeedsLook[unit]) {
                ++length;
            } else if (unit < 0x20) {
                length += 7;
            } else if (unit == '<') {
                length += 4;
            } else if (unit == '&') {
                length += 5;
            } else if (unit == '>') {
                length += i >= 2 && text[i - 1] == ']' && text[i - 2] == ']' ? 4 : 1;
            } else {
                length += startsWithEscape(text.substr(i)) ? 7 : 1;
            }
        } else if (unit == 0xFFFE) {
            ++length;
        } else if (unit == 0xFFFF) {
            length += 7;
        } else if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            length += 4;
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            length += 7;
        } else {
            // Surrogates are handled above, so a unit below 0x800 takes two UTF-8 bytes and a
            // higher one three.
            length += unit < 0x800 ? 2 : 3;
        }
    }
    return length;
}

std::string escapeXmlAmpQuote(QStringView text, bool& replaced) {
    std::string escaped;
    std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
    char bytes[4];
    while (!units.empty()) {
        // takeCodePoint shortens the view, which is what ends the loop.
        char32_t codePoint = takeCodePoint(units);
        const bool allowed = codePoint >= 0x20 ? !isHighSurrogate(codePoint) && !isLowSurrogate(codePoint) &&
                                                     codePoint != 0xFFFE && codePoint != 0xFFFF
                                               : codePoint == '\t' || codePoint == '\n' || codePoint == '\r';
        if (!allowed) {
            // The flag is set but not cleared here, so one variable can gather the result of
            // several calls.
            replaced = true;
            codePoint = 0xFFFD;
        }
        if (codePoint == '&') {
            escaped += "&amp;";
        } else if (codePoint == '<') {
            escaped += "&lt;";
        } else if (codePoint == '"') {
            escaped += "&quot;";
        } else {
            escaped.append(bytes, appendUtf8(bytes, codePoint));
        }
    }
    return escaped;
}

QString unescapeXmlEntities(std::string_view text) {
    QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Decoding the ampersand first would turn &amp;lt;, which stands for the text &lt;, into a
    // bare <.
    decoded.replace("&lt;", "<").replace("&gt;", ">").replace("&apos;", "'").replace("&quot;", "\"");
    return decoded.replace("&amp;", "&");
}

}  // namespace brisvane
