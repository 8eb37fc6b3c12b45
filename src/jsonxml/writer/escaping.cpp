#include "jsonxml/writer/escaping.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "common/utf.h"

namespace brisvane {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

constexpr bool isSurrogate(char16_t unit) { return (unit & 0xF800) == 0xD800; }

// Eight units at a time: most of a text needs no escape, and is copied as it is.
using Units = std::uint16_t __attribute__((vector_size(16)));
constexpr std::size_t kUnitsInBlock = sizeof(Units) / sizeof(char16_t);

Units loadUnits(const char16_t* units) {
    Units block;
    std::memcpy(&block, units, sizeof block);
    return block;
}

bool anyLane(auto mask) {
    std::array<std::uint64_t, 2> words;
    std::memcpy(words.data(), &mask, sizeof words);
    return (words[0] | words[1]) != 0;
}

char16_t* putAscii(char16_t* out, std::string_view text) {
    for (const char letter : text) *out++ = static_cast<char16_t>(letter);
    return out;
}

char16_t* putHex4(char16_t* out, char32_t value) {
    for (int shift = 12; shift >= 0; shift -= 4) *out++ = static_cast<char16_t>(kHexDigits[(value >> shift) & 0xF]);
    return out;
}

// Where an escaping rule puts what it makes of a text: the units themselves, or only their number. Each rule is one
// routine over either, so that the room asked for is the room taken.
class Writing {
public:
    explicit Writing(char16_t* out) : out_(out) {}
    void put(const Units& block) {
        std::memcpy(out_, &block, sizeof block);
        out_ += kUnitsInBlock;
    }
    void put(char16_t unit) { *out_++ = unit; }
    void put(std::string_view ascii) { out_ = putAscii(out_, ascii); }
    void putUnicodeEscape(char16_t unit) { out_ = putHex4(putAscii(out_, "\\u"), unit); }
    char16_t* end() const { return out_; }

private:
    char16_t* out_;
};

class Counting {
public:
    void put(const Units& /*block*/) { length_ += kUnitsInBlock; }
    void put(char16_t /*unit*/) { ++length_; }
    void put(std::string_view ascii) { length_ += ascii.size(); }
    void putUnicodeEscape(char16_t /*unit*/) { length_ += kMaxEscapedUnits; }
    std::size_t length() const { return length_; }

private:
    std::size_t length_ = 0;
};

// Puts the text up to the first block that holds a unit for which `special` is set, and answers where it stopped.
template <class Sink, class Special>
std::size_t putPlainBlocks(Sink& sink, std::u16string_view text, std::size_t i, Special special) {
    for (; i + kUnitsInBlock <= text.size(); i += kUnitsInBlock) {
        const Units block = loadUnits(text.data() + i);
        if (anyLane(special(block))) break;
        sink.put(block);
    }
    return i;
}

// Whether each unit of a block may need an escape. The units are given by number, which all compilers take here.
Units jsonSpecial(Units block) {
    return Units((block < 0x20) | (block == 0x22) | (block == 0x5C) |
                 ((block & 0xF800) == 0xD800));  // " and the backslash
}
Units xmlTextSpecial(Units block) {
    return Units((block < 0x20) | (block == 0x3C) | (block == 0x26) | (block == 0x3E) | (block >= 0xD800));  // < & >
}
Units xmlAttributeSpecial(Units block) {
    return Units((block < 0x20) | (block == 0x22) | (block == 0x26) | (block == 0x3C) | (block >= 0xD800));  // " & <
}

// The same for a single unit.
template <Units (*special)(Units)>
bool isSpecial(char16_t unit) {
    return special(Units{} + static_cast<std::uint16_t>(unit))[0] != 0;
}

// The length of a surrogate pair at the front, else 0.
std::size_t pairAt(std::u16string_view text, std::size_t i) {
    return isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]) ? 2 : 0;
}

// What a JSON string makes of a unit that does not stand as it is; empty for one that does.
std::string_view jsonShortEscape(char16_t unit) {
    switch (unit) {
        case u'"':
            return "\\\"";
        case u'\\':
            return "\\\\";
        case u'\b':
            return "\\b";
        case u'\f':
            return "\\f";
        case u'\n':
            return "\\n";
        case u'\r':
            return "\\r";
        case u'\t':
            return "\\t";
        default:
            return {};
    }
}

constexpr bool jsonIsPlain(char16_t unit, bool escapeLineFeeds) {
    return (unit >= 0x20 && unit != u'"' && unit != u'\\' && !isSurrogate(unit)) || (unit == u'\n' && !escapeLineFeeds);
}

// Control characters other than tab, line feed and carriage return, lone surrogates, U+FFFE and U+FFFF.
bool xmlCannotHold(std::u16string_view text, std::size_t i) {
    const char16_t unit = text[i];
    if (unit < 0x20) return unit != u'\t' && unit != u'\n' && unit != u'\r';
    if (unit >= 0xFFFE) return true;
    return isSurrogate(unit) && pairAt(text, i) == 0 && !(i > 0 && isLowSurrogate(unit) && pairAt(text, i - 1) == 2);
}

// Whether a '>' may close "]]>": after "]]" in the text, or where the value just before may have ended in ']'.
bool closesCdataEnd(std::u16string_view text, std::size_t i) {
    return text[i] == u'>' && (i < 1 || text[i - 1] == u']') && (i < 2 || text[i - 2] == u']');
}

std::string_view xmlTextEntity(std::u16string_view text, std::size_t i) {
    switch (text[i]) {
        case u'<':
            return "&lt;";
        case u'&':
            return "&amp;";
        case u'\r':
            return "&#13;";
        case u'>':
            return closesCdataEnd(text, i) ? "&gt;" : std::string_view();
        default:
            return {};
    }
}

std::string_view xmlAttributeEntity(char16_t unit) {
    switch (unit) {
        case u'"':
            return "&quot;";
        case u'&':
            return "&amp;";
        case u'<':
            return "&lt;";
        case u'\t':
            return "&#9;";
        case u'\n':
            return "&#10;";
        case u'\r':
            return "&#13;";
        default:
            return {};
    }
}

template <Units (*special)(Units), class Entity, class Sink>
void escapeXml(Sink& sink, std::u16string_view text, bool& replaced, Entity entity) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        i = putPlainBlocks(sink, text, i, special);
        if (i == text.size()) break;
        const char16_t unit = text[i];
        if (!isSpecial<special>(unit)) {
            sink.put(unit);
            continue;
        }
        if (const std::string_view replacement = entity(text, i); !replacement.empty()) {
            sink.put(replacement);
        } else if (xmlCannotHold(text, i)) {
            sink.put(kReplacement);
            replaced = true;
        } else {
            sink.put(unit);
        }
    }
}

template <class Sink>
void escapeJson(Sink& sink, std::u16string_view text, bool escapeLineFeeds) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        i = putPlainBlocks(sink, text, i, jsonSpecial);
        if (i == text.size()) break;
        const char16_t unit = text[i];
        if (jsonIsPlain(unit, escapeLineFeeds)) {
            sink.put(unit);
        } else if (isSurrogate(unit) && pairAt(text, i) != 0) {
            sink.put(unit);
            sink.put(text[++i]);
        } else if (const std::string_view shortForm = jsonShortEscape(unit); !shortForm.empty()) {
            sink.put(shortForm);
        } else {
            sink.putUnicodeEscape(unit);
        }
    }
}

std::string_view xmlAttributeEntityAt(std::u16string_view text, std::size_t i) { return xmlAttributeEntity(text[i]); }

bool isNameStart(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Where the colon of "prefix:local" stands, else npos. A name holds at most one colon; it may neither begin nor end the
// name, nor come before a character that cannot begin a name, and "xmlns" is no prefix for a column. Any other colon
// is escaped like a character that names do not allow.
std::size_t prefixColon(std::u16string_view name) {
    const std::size_t colon = name.find(u':');
    if (colon == 0 || colon == std::u16string_view::npos || name.find(u':', colon + 1) != std::u16string_view::npos ||
        name.substr(0, colon) == u"xmlns") {
        return std::u16string_view::npos;
    }
    std::u16string_view local = name.substr(colon + 1);
    return !local.empty() && isNameStart(takeCodePoint(local)) ? colon : std::u16string_view::npos;
}

}  // namespace

std::size_t jsonEscapedLength(std::u16string_view text, bool escapeLineFeeds) {
    Counting length;
    escapeJson(length, text, escapeLineFeeds);
    return length.length();
}

char16_t* writeJsonEscaped(char16_t* out, std::u16string_view text, bool escapeLineFeeds) {
    Writing written(out);
    escapeJson(written, text, escapeLineFeeds);
    return written.end();
}

std::size_t xmlTextEscapedLength(std::u16string_view text) {
    Counting length;
    bool replaced = false;
    escapeXml<xmlTextSpecial>(length, text, replaced, xmlTextEntity);
    return length.length();
}

char16_t* writeXmlTextEscaped(char16_t* out, std::u16string_view text, bool& replaced) {
    Writing written(out);
    escapeXml<xmlTextSpecial>(written, text, replaced, xmlTextEntity);
    return written.end();
}

std::size_t xmlAttributeEscapedLength(std::u16string_view text) {
    Counting length;
    bool replaced = false;
    escapeXml<xmlAttributeSpecial>(length, text, replaced, xmlAttributeEntityAt);
    return length.length();
}

char16_t* writeXmlAttributeEscaped(char16_t* out, std::u16string_view text, bool& replaced) {
    Writing written(out);
    escapeXml<xmlAttributeSpecial>(written, text, replaced, xmlAttributeEntityAt);
    return written.end();
}

char16_t* writeWithoutLoneSurrogates(char16_t* out, std::u16string_view text, bool& replaced) {
    Writing written(out);
    for (std::size_t i = 0; i < text.size(); ++i) {
        i = putPlainBlocks(written, text, i, [](Units block) { return Units((block & 0xF800) == 0xD800); });
        if (i == text.size()) break;
        const char16_t unit = text[i];
        if (!isSurrogate(unit)) {
            written.put(unit);
        } else if (pairAt(text, i) != 0) {
            written.put(unit);
            written.put(text[++i]);
        } else {
            written.put(kReplacement);
            replaced = true;
        }
    }
    return written.end();
}

std::u16string xmlName(std::u16string_view name) {
    if (name.empty()) return u"_";
    std::u16string escaped;
    const std::size_t colon = prefixColon(name);
    for (const std::size_t size = name.size(); !name.empty();) {
        const std::size_t at = size - name.size();
        const char32_t codePoint = takeCodePoint(name);
        // A '_' that begins "_x" is escaped too, so that no name as written reads like the escape of another.
        const bool beginsEscape = codePoint == u'_' && !name.empty() && name.front() == u'x';
        if ((at == colon || (at == 0 ? isNameStart(codePoint) : isNameChar(codePoint))) && !beginsEscape) {
            std::array<char16_t, 2> units;
            escaped.append(units.data(), appendUtf16(units.data(), codePoint));
            continue;
        }
        escaped += u"_x";
        const int digits = codePoint > 0xFFFFF ? 6 : codePoint > 0xFFFF ? 5 : 4;
        for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
            escaped += static_cast<char16_t>(kUpperHexDigits[(codePoint >> shift) & 0xF]);
        }
        escaped += u'_';
    }
    return escaped;
}

}  // namespace brisvane
