#include "markup/xml_pull_parser.h"

#include <array>
#include <cstring>

#include "markup/names.h"
#include "markup/unit_scan.h"

namespace brisvane {
namespace {

constexpr auto kNameCharacters = [] {
    std::array<bool, 128> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 'a' + 'A'] = true;
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    for (const char c : {'-', '.', ':', '_'}) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

// What an ASCII unit is to a name: part of it, what ends it, or neither.
constexpr std::uint8_t kPartOfName = 1;
constexpr std::uint8_t kEndOfName = 2;
constexpr auto kNameClasses = [] {
    std::array<std::uint8_t, 128> table{};
    for (int c = 0; c < 128; ++c) {
        if (kNameCharacters[c]) table[c] = kPartOfName;
    }
    for (const char c : {' ', '\t', '\n', '\r', '/', '=', '>', '?'}) table[static_cast<unsigned char>(c)] = kEndOfName;
    return table;
}();

inline bool isNameChar(char16_t c) { return c >= 0x80 || kNameCharacters[c]; }

struct ClearKind {
    std::u16string_view opening;
    const char16_t* closing;
};

constexpr std::array<ClearKind, 7> kClearKinds = {{
    {u"<![CDATA[", u"]]>"},
    {u"<!DOCTYPE", u">"},  // or "]>" when a '[' comes first
    {u"<!--", u"-->"},
    {u"<PRE>", u"</PRE>"},
    {u"<script", u"</script>"},
    {u"<Script", u"</Script>"},
    {u"<!", u">"},
}};
constexpr std::size_t kDoctype = 1;
constexpr const char16_t* kDoctypeWithSubset = u"]>";

constexpr std::array<std::u16string_view, 17> kVoidElements = {
    u"img",   u"br",    u"link",     u"meta",    u"hr",     u"input",  u"col",   u"base", u"area",
    u"param", u"embed", u"menuitem", u"command", u"keygen", u"source", u"track", u"wbr"};
constexpr std::array<std::u16string_view, 7> kDroppedEndTags = {u"tbody", u"img",   u"br",  u"link",
                                                                u"meta",  u"input", u"area"};

template <std::size_t N>
bool isOneOf(std::u16string_view name, const std::array<std::u16string_view, N>& names) {
    for (const std::u16string_view candidate : names) {
        if (equalsWithoutCase(name, candidate)) return true;
    }
    return false;
}

struct Entity {
    std::u16string_view name;  // with its ';'
    char16_t character;
};

constexpr std::array<Entity, 6> kEntities = {{
    {u"amp;", '&'},
    {u"lt;", '<'},
    {u"gt;", '>'},
    {u"quot;", '"'},
    {u"apos;", '\''},
    {u"nbsp;", ' '},
}};

int digitValue(char16_t c, int base) {
    int value = 99;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value < base ? value : -1;
}

}  // namespace

void XMLPullParser::reset() {
    PullParser::reset();
    depth_ = 0;
}

int XMLPullParser::column() const { return pos_ ? static_cast<int>(absolute(pos_) - lineStart_) : 0; }

PullToken XMLPullParser::nextToken() {
    if (tokenIsKnown()) {
        // A repeated token keeps the depth at which it was read.
        if (token_ != kRepeat) depthAtToken_ = depth_;
        return knownToken();
    }
    depthAtToken_ = depth_;
    if (pendingSelfClose_) {
        --depth_;
        pendingSelfClose_ = false;
        return answer(PullToken::EndTag);
    }
    if (token_ == PullToken::None && !beginDocument(guessXMLCharEncoding, kXMLGuessBytes)) return token_;
    for (;;) {
        tokenStart_ = pos_;
        const std::int64_t line = line_;
        const std::int64_t lineStart = lineStart_;
        attributeCount_ = 0;
        const Attempt token = readToken();
        if (token != kNeedMore && token != PullToken::None) return answer(token);
        if (token == PullToken::None) continue;  // a dropped tag
        line_ = line;
        lineStart_ = lineStart;
        if (!fillMore() && error_ != PullParserError::None) return answer(PullToken::Error);
    }
}

XMLPullParser::Attempt XMLPullParser::readToken() {
    const char16_t* const p = pos_;
    if (*p == 0) {
        if (needsMore(p)) return kNeedMore;
        return PullToken::EndOfData;
    }
    if (*p != '<') return readText(p);
    if (needsMore(p + 1)) return kNeedMore;
    switch (p[1]) {
        case '/':
            return readEndTag(p + 2);
        case '?':
            return readDeclaration(p + 2);
        default:
            break;
    }
    if (ordinaryLessThan(p)) return readText(p);
    const char16_t second = p[1];
    // Only these can begin a clear section; p[2] may be the NUL behind the data, and then the tag needs more anyway.
    if (second == '!' || (second == 'P' && p[2] == 'R') || ((second == 's' || second == 'S') && p[2] == 'c')) {
        if (end_ - p < 10 && !atEndOfInput()) return kNeedMore;  // not enough to tell a clear section
        if (const auto kind = clearSectionAt(p)) return readClearSection(p, *kind);
    }
    return readStartTag(p + 1);
}

// In HTML and with ignoreEmptyTag, '<' before a blank, '=' or '>' is a character.
bool XMLPullParser::ordinaryLessThan(const char16_t* p) const {
    if (!htmlMode() && !ignoreEmptyTag) return false;
    const char16_t next = p[1];
    return isBlankUnit(next) || next == '=' || next == '>';
}

std::optional<std::size_t> XMLPullParser::clearSectionAt(const char16_t* p) const {
    const std::u16string_view ahead(p, static_cast<std::size_t>(end_ - p));
    for (std::size_t kind = 0; kind < kClearKinds.size(); ++kind) {
        const std::u16string_view opening = kClearKinds[kind].opening;
        if (!ahead.starts_with(opening)) continue;
        // <scripts> is an element.
        if (opening.ends_with(u"cript") && ahead.size() > opening.size() && isNameChar(ahead[opening.size()])) {
            continue;
        }
        return kind;
    }
    return std::nullopt;
}

XMLPullParser::Attempt XMLPullParser::readClearSection(const char16_t* p, std::size_t kind) {
    const char16_t* const value = p + kClearKinds[kind].opening.size();
    std::u16string_view closing = kClearKinds[kind].closing;
    const char16_t* q = value;
    if (kind == kDoctype) {
        while (*q != '[' && *q != '>' && q < end_) ++q;
        if (q == end_) {
            if (needsMore(q)) return kNeedMore;
            return fail(PullParserError::UnmatchedClearTagEnd);
        }
        if (*q == '[') closing = kDoctypeWithSubset;
        q = value;
    }
    const char16_t first = closing.front();
    for (;; ++q) {
        const char16_t c = *q;
        if (c == first && std::u16string_view(q, static_cast<std::size_t>(end_ - q)).starts_with(closing)) break;
        if (c == '\n' || c == '\r') {
            q = passLineEnd(q) - 1;
        } else if (q >= end_) {
            if (needsMore(q)) return kNeedMore;
            return fail(PullParserError::UnmatchedClearTagEnd);
        }
    }
    clear_ = {std::u16string_view(value, static_cast<std::size_t>(q - value)), kClearKinds[kind].opening.data(),
              closing.data()};
    pos_ = const_cast<char16_t*>(q + closing.size());
    return PullToken::ClearSection;
}

const char16_t* XMLPullParser::skipBlanks(const char16_t* p) {
    for (;;) {
        const char16_t c = *p;
        if (c > ' ') return p;  // mostly there is no blank at all
        if (c == ' ' || c == '\t') {
            ++p;
        } else if (c == '\n' || c == '\r') {
            p = passLineEnd(p);
        } else {
            return p;
        }
    }
}

const char16_t* XMLPullParser::readName(const char16_t* p, std::u16string_view& name, bool& failed) {
    const char16_t* const start = p;
    if (p < end_ && *p != 0) ++p;  // the first is taken whatever it is
    for (;;) {
        char16_t c = *p;
        while (c >= 0x80 || kNameClasses[c] == kPartOfName) c = *++p;
        if (kNameClasses[c] == kEndOfName) break;
        if (c == 0) {
            if (needsMore(p)) return nullptr;
            break;
        }
        if (!ignoreInvalidCharInTagName) {
            failed = true;
            return nullptr;
        }
        ++p;
    }
    name = std::u16string_view(start, static_cast<std::size_t>(p - start));
    if (discardNameSpaces) name = withoutPrefix(name);
    return p;
}

std::u16string_view XMLPullParser::withoutPrefix(std::u16string_view name) const {
    if (!discardNameSpaces) return name;
    const std::size_t colon = name.find(u':');
    return colon == std::u16string_view::npos ? name : name.substr(colon + 1);
}

XMLPullParser::Attempt XMLPullParser::readEndTag(const char16_t* p) {
    // Mostly the tag closes the innermost element, and is written just as its start tag was.
    const std::size_t expected = expectedEnd_.size();
    if (expected != 0 && static_cast<std::size_t>(end_ - p) > expected && p[expected] == '>' && !htmlMode() &&
        sameUnits(p, expectedEnd_.data(), expected)) {
        pos_ = const_cast<char16_t*>(p + expected + 1);
        --depth_;
        name_ = expectedEnd_;
        inArray_ = false;
        return PullToken::EndTag;
    }
    bool failed = false;
    std::u16string_view name;
    p = readName(p, name, failed);
    if (failed) return fail(PullParserError::InvalidCharInTagName);
    if (!p) return kNeedMore;
    p = skipBlanks(p);
    if (*p != '>') {
        if (needsMore(p)) return kNeedMore;
        return fail(PullParserError::InvalidCharInEndTagName);
    }
    pos_ = const_cast<char16_t*>(p + 1);
    if (htmlMode() && isOneOf(name, kDroppedEndTags)) return PullToken::None;
    --depth_;
    name_ = name;
    inArray_ = false;
    return PullToken::EndTag;
}

// The attributes of a start tag or declaration, and the blanks after them; their values are decoded later.
const char16_t* XMLPullParser::readAttributes(const char16_t* p, bool& failed) {
    specials_.clear();
    while (isNameChar(*p)) {
        Attribute& attribute = addAttribute();
        p = readName(p, attribute.name, failed);
        if (!p) return nullptr;
        p = skipBlanks(p);
        const char16_t* firstSpecial = nullptr;
        if (*p == '=') {
            p = skipBlanks(p + 1);
            const char16_t quote = *p;
            if (quote != '"' && quote != '\'') {
                if (!needsMore(p)) {
                    error_ = PullParserError::QuoteExpected;
                    failed = true;
                }
                return nullptr;
            }
            const char16_t* const value = ++p;
            for (; *p != quote; ++p) {
                const char16_t c = *p;
                if (c == 0) {
                    if (needsMore(p)) return nullptr;
                    break;
                }
                if ((c == '&' || c == '\r') && !firstSpecial) firstSpecial = p;
                if (c == '\n') {
                    ++line_;
                    lineStart_ = absolute(p);
                }
            }
            attribute.value = std::u16string_view(value, static_cast<std::size_t>(p - value));
            if (*p == quote) ++p;
        } else if (*p == 0 && needsMore(p)) {
            return nullptr;
        } else if (htmlMode()) {
            attribute.value = {};
        } else {
            error_ = PullParserError::AttributeWithoutEqualSign;
            failed = true;
            return nullptr;
        }
        specials_.push_back(firstSpecial);
        p = skipBlanks(p);
    }
    return p;
}

bool XMLPullParser::decodeAttributeValues() {
    for (int i = 0; i < attributeCount_; ++i) {
        if (specials_[i] && !decodeInPlace(attributeTable()[i].value, specials_[i])) return false;
    }
    return true;
}

// The name of a start tag or declaration, its attributes and the blanks after them. Null when the tag needs more
// data or is wrong; `failure` then holds kNeedMore or the error token.
inline const char16_t* XMLPullParser::readTagNameAndAttributes(const char16_t* p, std::u16string_view& name,
                                                               Attempt& failure) {
    bool failed = false;
    p = readName(p, name, failed);
    if (failed) {
        failure = fail(PullParserError::InvalidCharInTagName);
        return nullptr;
    }
    if (p) p = skipBlanks(p);
    if (p && isNameChar(*p)) {
        p = readAttributes(p, failed);
        if (failed) {
            failure = fail(error_ == PullParserError::None ? PullParserError::InvalidCharInTagName : error_);
            return nullptr;
        }
    }
    if (!p) failure = kNeedMore;
    return p;
}

XMLPullParser::Attempt XMLPullParser::readStartTag(const char16_t* p) {
    std::u16string_view name;
    Attempt failure = PullToken::None;
    p = readTagNameAndAttributes(p, name, failure);
    if (!p) return failure;
    bool selfClosing = false;
    if (*p == '/') {
        if (needsMore(p + 1)) return kNeedMore;
        if (p[1] != '>') return fail(PullParserError::InvalidCharAtTagEnd);
        selfClosing = true;
        p += 2;
    } else if (*p == '>') {
        ++p;
    } else {
        if (needsMore(p)) return kNeedMore;
        return fail(PullParserError::InvalidCharAtTagEnd);
    }
    pos_ = const_cast<char16_t*>(p);
    if (attributeCount_ > 0 && !decodeAttributeValues()) return PullToken::Error;
    if (htmlMode()) {
        if (equalsWithoutCase(name, u"tbody")) return PullToken::None;
        selfClosing = selfClosing || isOneOf(name, kVoidElements);
    }
    name_ = name;
    inArray_ = false;
    if (leafAllowed_ && !selfClosing && !htmlMode() && readLeafText(p)) return PullToken::Leaf;
    ++depth_;
    pendingSelfClose_ = selfClosing;
    return PullToken::StartTag;
}

// After the start tag of name_: a plain text (not empty, no reference, no line end) and the matching end tag. False,
// having moved nothing, for anything else.
bool XMLPullParser::readLeafText(const char16_t* p) {
    const char16_t* const stop = findStop(p, '<', '&', '\r', '\n');
    const std::size_t length = name_.size();
    if (stop == p || *stop != '<' || static_cast<std::size_t>(end_ - stop) <= length + 2 || stop[1] != '/' ||
        stop[length + 2] != '>' || !sameUnits(stop + 2, name_.data(), length)) {
        return false;
    }
    text_ = std::u16string_view(p, static_cast<std::size_t>(stop - p));
    pos_ = const_cast<char16_t*>(stop + length + 3);
    return true;
}

XMLPullParser::Attempt XMLPullParser::readDeclaration(const char16_t* p) {
    std::u16string_view name;
    Attempt failure = PullToken::None;
    p = readTagNameAndAttributes(p, name, failure);
    if (!p) return failure;
    if (needsMore(p) || needsMore(p + 1)) return kNeedMore;
    if (p[0] != '?' || p[1] != '>') return fail(PullParserError::InvalidCharAtDeclarationEnd);
    pos_ = const_cast<char16_t*>(p + 2);
    if (!decodeAttributeValues()) return PullToken::Error;
    name_ = name;
    return PullToken::Declaration;
}

XMLPullParser::Attempt XMLPullParser::readText(const char16_t* const start) {
    const char16_t* p = start;
    const char16_t* firstSpecial = nullptr;
    for (;; ++p) {
        p = findStop(p, '<', '&', '\r', '\n');
        const char16_t c = *p;
        if (c == '<') {
            if (needsMore(p + 1)) return kNeedMore;
            if (!ordinaryLessThan(p)) break;
        } else if (c == '\n') {
            ++line_;
            lineStart_ = absolute(p);
        } else if (c == 0) {
            if (needsMore(p)) return kNeedMore;
            break;
        } else if (!firstSpecial) {
            firstSpecial = p;
        }
    }
    text_ = std::u16string_view(start, static_cast<std::size_t>(p - start));
    pos_ = const_cast<char16_t*>(p);
    if (firstSpecial && !decodeInPlace(text_, firstSpecial)) return PullToken::Error;
    if (text_.empty() && *p == 0) return PullToken::EndOfData;
    return PullToken::Text;
}

// A numeric reference at `in`; answers what follows it, or null when it is not one.
const char16_t* XMLPullParser::decodeReference(const char16_t* in, const char16_t* end, char16_t*& out) {
    const bool hex = in + 2 < end && (in[2] == 'x' || in[2] == 'X');
    const int base = hex ? 16 : 10;
    const char16_t* d = in + (hex ? 3 : 2);
    std::uint32_t value = 0;
    bool large = false;
    for (; d < end && *d != ';'; ++d) {
        const int digit = digitValue(*d, base);
        if (digit < 0) {
            pos_ = const_cast<char16_t*>(d);
            return nullptr;
        }
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
        large = large || value > 0x10FFFF;
    }
    if (d == end) {
        pos_ = const_cast<char16_t*>(d);
        return nullptr;
    }
    if (value >= 0x10000 && !large) {
        *out++ = static_cast<char16_t>(0xD7C0 + (value >> 10));
        *out++ = static_cast<char16_t>(0xDC00 | (value & 0x3FF));
    } else {
        *out++ = static_cast<char16_t>(value);
    }
    return d + 1;
}

// An entity of the table at `in`; in HTML, or when told to, an unknown one stays as written.
const char16_t* XMLPullParser::decodeEntity(const char16_t* in, const char16_t* end, char16_t*& out) {
    const std::u16string_view after(in + 1, static_cast<std::size_t>(end - in - 1));
    for (const Entity& entity : kEntities) {
        if (after.size() >= entity.name.size() && equalsWithoutCase(after.substr(0, entity.name.size()), entity.name)) {
            *out++ = entity.character;
            return in + 1 + entity.name.size();
        }
    }
    if (!htmlMode() && !ignoreUnknownEntities) {
        pos_ = const_cast<char16_t*>(in);
        return nullptr;
    }
    *out++ = '&';
    return in + 1;
}

// Entities and carriage returns, from the first of them; the text only shrinks.
bool XMLPullParser::decodeInPlace(std::u16string_view& text, const char16_t* firstSpecial) {
    const char16_t* const begin = text.data();
    const char16_t* const end = begin + text.size();
    const char16_t* const written = decodeFrom(begin, end, firstSpecial, '&', [&](const char16_t* in, char16_t*& out) {
        return in + 1 < end && in[1] == '#' ? decodeReference(in, end, out) : decodeEntity(in, end, out);
    });
    if (!written) {
        error_ = PullParserError::UnknownEntity;
        return false;
    }
    text = std::u16string_view(begin, static_cast<std::size_t>(written - begin));
    return true;
}

}  // namespace brisvane
