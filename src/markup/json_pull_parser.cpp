#include "markup/json_pull_parser.h"

#include <array>
#include <utility>

#include "markup/dom.h"
#include "markup/names.h"
#include "markup/unit_scan.h"

namespace brisvane {
namespace {

constexpr std::u16string_view kTrue = u"true";
constexpr std::u16string_view kFalse = u"false";
constexpr std::u16string_view kNull = u"null";
// The name of a member whose key is empty, long enough to be read as a leaf's name in the buffer is.
constexpr char16_t kEmptyKeyUnits[16] = u"_";
constexpr std::u16string_view kEmptyKey(kEmptyKeyUnits, 1);

constexpr auto kStrictNumber = [] {
    std::array<bool, 128> table{};
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    for (const char c : {'+', '-', '.', 'E', 'e'}) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

constexpr auto kBareWord = [] {
    std::array<bool, 128> table{};
    for (int c = '0'; c <= '9'; ++c) table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 'a' + 'A'] = true;
    for (const char c : {'!', '#', '%', '*', '+', '-', '.', '/', '?', '_', '~'}) {
        table[static_cast<unsigned char>(c)] = true;
    }
    return table;
}();

bool endsValue(char16_t c) { return isBlankUnit(c) || c == 0 || c == ',' || c == ']' || c == '}'; }
bool isLetter(char16_t c, char letter) { return (c | 0x20) == letter; }

int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

void JSONPullParser::reset() {
    PullParser::reset();
    stack_.clear();
    namesUsed_ = 0;
    pending_ = 0;
    pendingEmptyEnd_ = false;
}

int JSONPullParser::skipLine() {
    if (error_ == PullParserError::ReadFailed) return 8;
    const bool atEnd = token_ == PullToken::EndOfData;
    error_ = PullParserError::None;
    stack_.clear();
    namesUsed_ = 0;
    pending_ = 0;
    pendingEmptyEnd_ = false;
    inArray_ = false;
    if (!atEnd) {
        // Nothing of the rest is kept while it is passed over. A carriage return that the failed token has passed
        // is counted already.
        for (;;) {
            const char16_t* p = pos_;
            while (*p != 0) {
                const bool lineEnd = *p == '\n' || (*p == '\r' && absolute(p) > lineStart_);
                p = lineEnd ? passLineEnd(p) : p + 1;
            }
            pos_ = tokenStart_ = const_cast<char16_t*>(p);
            if (p < end_) break;
            if (!fillMore()) {
                if (error_ != PullParserError::None) return 8;
                break;
            }
        }
    }
    return skipOneChar();
}

PullToken JSONPullParser::nextToken() {
    if (tokenIsKnown()) return knownToken();
    if (pendingEmptyEnd_) {
        pendingEmptyEnd_ = false;
        name_ = {};
        return answer(PullToken::EndTag);
    }
    if (token_ == PullToken::None && !beginDocument(guessJSONCharEncoding, kJSONGuessBytes)) return token_;
    for (;;) {
        tokenStart_ = pos_;
        const std::int64_t line = line_;
        const char16_t pending = pending_;
        const Attempt token = readToken();
        if (token != kNeedMore && token != PullToken::None) return answer(token);
        if (token == PullToken::None) continue;
        if (!std::exchange(blanksPassed_, false)) {
            line_ = line;
            pending_ = pending;
        }
        if (!fillMore() && error_ != PullParserError::None) return answer(PullToken::Error);
    }
}

const char16_t* JSONPullParser::passBlanks(const char16_t* p) {
    for (;;) {
        const char16_t c = *p;
        if (c > ' ') return p;  // mostly there is no blank at all
        if (c == ' ' || c == '\t') {
            ++p;
        } else if (c == '\n' || c == '\r') {
            // What follows a line end decides whether the two are one.
            if (waitsForNext(p)) return p;
            p = passLineEnd(p);
        } else {
            return p;
        }
    }
}

const char16_t* JSONPullParser::skipBlanks(const char16_t* p) {
    p = passBlanks(p);
    return atEndOfRead(p) ? nullptr : p;
}

// Blanks that run to the end of what has been read are passed for good, and the buffer need not keep them: the next
// attempt begins at `p`, with what a comma or brace before them began.
JSONPullParser::Attempt JSONPullParser::passBlanksForGood(const char16_t* p, char16_t pending) {
    pos_ = tokenStart_ = const_cast<char16_t*>(p);
    pending_ = pending;
    blanksPassed_ = true;
    return kNeedMore;
}

JSONPullParser::Attempt JSONPullParser::readToken() {
    const char16_t* p = pos_;
    char16_t c = pending_;
    if (c) {
        pending_ = 0;
        // Blanks before the member or item that the comma has begun, as far as they have been read, likewise.
        p = passBlanks(p);
        if (atEndOfRead(p)) return passBlanksForGood(p, c);
    } else {
        // Blanks never begin a value; before the first one, or after a line that ended a document, they are skipped.
        // Those that run to the end of what has been read are passed for good: the buffer need not keep them.
        p = passBlanks(p);
        if (atEndOfRead(p)) return passBlanksForGood(p, 0);
        c = *p;
        if (c == 0) {
            pos_ = const_cast<char16_t*>(p);
            return PullToken::EndOfData;
        }
        ++p;
    }
    switch (c) {
        case '{':
            // The blanks after the brace: as after a comma that begins a member.
            p = passBlanks(p);
            if (atEndOfRead(p)) return passBlanksForGood(p, c);
            return readKey(p);
        case '[': {
            p = passBlanks(p);
            push(itemName_, true);
            name_ = itemName_;
            inArray_ = true;
            pos_ = const_cast<char16_t*>(p);
            return PullToken::StartTag;
        }
        case ',':
            return closeEntry(p, '{');
        case ']':
        case '}':
            return closeEntry(p, 0);
        case '"':
            return readString(p);
        case 't':
        case 'f':
        case 'n':
            return readLiteral(p, c);
        default:
            return readNumber(p - 1);
    }
}

void JSONPullParser::push(std::u16string_view name, bool item) {
    if (namesUsed_ + name.size() > names_.size())
        names_.resize(std::max<std::size_t>(2 * names_.size(), namesUsed_ + name.size() + 256));
    copyShortBytes(names_.data() + namesUsed_, name.data(), 2 * name.size());
    stack_.push_back({namesUsed_, name.size(), item});
    namesUsed_ += name.size();
    depthAtToken_ = static_cast<int>(stack_.size()) - 1;
}

// A comma, or the end of an object or array, closes the open member or item. With nothing open it is passed over.
JSONPullParser::Attempt JSONPullParser::closeEntry(const char16_t* p, char16_t comma) {
    // The blanks after it are passed as far as they have been read: the next token does not wait for more.
    p = passBlanks(p);
    pos_ = const_cast<char16_t*>(p);
    if (stack_.empty()) return PullToken::None;
    const Entry entry = stack_.back();
    stack_.pop_back();
    namesUsed_ = entry.begin;
    depthAtToken_ = static_cast<int>(stack_.size());
    inArray_ = entry.item;
    name_ =
        entry.item ? std::u16string_view(itemName_) : std::u16string_view(names_.data() + entry.begin, entry.length);
    if (comma) pending_ = entry.item ? '[' : '{';
    return PullToken::EndTag;
}

namespace {

// Spaces and tabs, which may stand between the parts of a member on one line; mostly there are none.
inline const char16_t* passSpaces(const char16_t* p) {
    if (*p > ' ') [[likely]]
        return p;
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

}  // namespace

// At a member's value: a string of no line end or other control character, a number, true, false or null, and the
// comma or brace that closes the member, which the answer points at. Null, having changed nothing, for anything else.
// The string's escapes are decoded in place once the member is known to be whole.
[[gnu::always_inline]] inline const char16_t* JSONPullParser::scanLeafValue(const char16_t* p,
                                                                            std::u16string_view& text) {
    const char16_t first = *p;
    const char16_t* after;
    const char16_t* escape = nullptr;
    if (first == '"') {
        const char16_t* end = findStringStop(p + 1);
        while (*end == '\\' && end[1] >= 0x20) {
            if (!escape) escape = end;
            end = findStringStop(end + 2);
        }
        if (*end != '"') return nullptr;
        text = std::u16string_view(p + 1, static_cast<std::size_t>(end - p - 1));
        after = end + 1;
    } else if (first == 't' || first == 'f' || first == 'n') {
        // The padding behind the data lets the compare read on.
        const std::u16string_view word = first == 't' ? kTrue : first == 'f' ? kFalse : kNull;
        if (!sameUnits(p, word.data(), word.size())) return nullptr;
        text = std::u16string_view(p, word.size());
        after = p + word.size();
    } else {
        // What readNumber takes without a question. Most numbers are digits, points and minus signs alone.
        const auto& characters = permissiveNumbers ? kBareWord : kStrictNumber;
        after = passPlainNumber(p);
        while (*after < 0x80 && characters[*after]) ++after;
        if (after == p) return nullptr;
        text = std::u16string_view(p, static_cast<std::size_t>(after - p));
    }
    after = passSpaces(after);
    if (*after != ',' && *after != '}') return nullptr;
    if (escape) [[unlikely]]
        text = decodeString(text.data(), text.data() + text.size(), escape);
    return after;
}

bool JSONPullParser::readLeafValue(const char16_t* p) {
    std::u16string_view text;
    const char16_t* const close = scanLeafValue(p, text);
    if (!close) return false;
    pending_ = *close == ',' ? u'{' : u'\0';
    text_ = text;
    pos_ = const_cast<char16_t*>(close + 1);
    inArray_ = false;
    return true;
}

JSONPullParser::Attempt JSONPullParser::readKey(const char16_t* p) {
    p = skipBlanks(p);
    if (!p) return kNeedMore;
    inArray_ = false;
    if (*p == '}') {
        name_ = {};
        pendingEmptyEnd_ = true;
        pos_ = const_cast<char16_t*>(p + 1);
        depthAtToken_ = static_cast<int>(stack_.size());
        return PullToken::StartTag;
    }
    if (*p != '"') return fail(PullParserError::QuoteExpected);
    const char16_t* firstSpecial = nullptr;
    const char16_t* const keyStart = p + 1;
    const char16_t* const keyEnd = scanString(keyStart, firstSpecial);
    if (!keyEnd) return kNeedMore;
    p = skipBlanks(*keyEnd == '"' ? keyEnd + 1 : keyEnd);
    if (!p) return kNeedMore;
    if (*p != ':') return fail(PullParserError::ColonExpected);
    // The value need not have been read: the start tag does not wait for it, and a leaf is only taken whole.
    p = passBlanks(p + 1);
    const std::u16string_view key = firstSpecial
                                        ? decodeString(keyStart, keyEnd, firstSpecial)
                                        : std::u16string_view(keyStart, static_cast<std::size_t>(keyEnd - keyStart));
    if (leafAllowed_ && readLeafValue(p)) {
        name_ = key.empty() ? kEmptyKey : key;
        depthAtToken_ = static_cast<int>(stack_.size());
        return PullToken::Leaf;
    }
    push(key.empty() ? kEmptyKey : key, false);
    const Entry& top = stack_.back();
    name_ = std::u16string_view(names_.data() + top.begin, top.length);
    pos_ = const_cast<char16_t*>(p);
    return PullToken::StartTag;
}

void JSONPullParser::takeLeaves(DomBuilder& builder) {
    if (tokenIsKnown() || token_ == PullToken::None || pendingEmptyEnd_) return;
    const char16_t* p = pos_;
    char16_t pending = pending_;
    std::u16string_view lastName;
    std::u16string_view lastText;
    // The builder is asked first: a member once decoded must be taken.
    while (builder.takesLeaves()) {
        // After a comma that ended a member, or at the brace of an object.
        const char16_t* q = p;
        if (pending != '{') {
            if (pending != 0 || *q != '{') break;
            ++q;
        }
        q = passSpaces(q);
        if (*q != '"') break;
        const char16_t* const key = q + 1;
        const char16_t* const keyEnd = findStringStop(key);
        if (*keyEnd != '"') break;
        q = passSpaces(keyEnd + 1);
        if (*q != ':') break;
        std::u16string_view text;
        const char16_t* const close = scanLeafValue(passSpaces(q + 1), text);
        if (!close) break;
        const std::u16string_view name =
            key == keyEnd ? kEmptyKey : std::u16string_view(key, static_cast<std::size_t>(keyEnd - key));
        builder.addLeafAtOnce(name, text);
        p = close + 1;
        pending = *close == ',' ? u'{' : u'\0';
        lastName = name;
        lastText = text;
    }
    if (p == pos_) return;
    // The state that the last of them left, as though it had come as a token.
    pos_ = const_cast<char16_t*>(p);
    pending_ = pending;
    name_ = lastName;
    text_ = lastText;
    inArray_ = false;
    depthAtToken_ = static_cast<int>(stack_.size());
    token_ = PullToken::Leaf;
}

// The end of a string: its closing quote, or the end of the data. Null when more is needed.
const char16_t* JSONPullParser::scanString(const char16_t* p, const char16_t*& firstSpecial) {
    for (;; ++p) {
        p = findStop(p, '"', '\\', '\r', '\n');
        const char16_t c = *p;
        if (c == '"') return p;
        if (c == 0) return needsMore(p) ? nullptr : p;
        if (c == '\n') {
            if (linesAreDocuments_) {
                *const_cast<char16_t*>(p) = 0;
                return p;
            }
            ++line_;
            continue;
        }
        if (!firstSpecial) firstSpecial = p;
        if (c == '\\') {
            if (needsMore(p + 1)) return nullptr;
            // The escape drops the line end after it, which still ends a line; a pair of line feed and carriage
            // return is counted once, at the one that the escape leaves.
            if (p[1] == '\n') {
                if (linesAreDocuments_) {
                    const_cast<char16_t*>(p)[1] = 0;
                } else {
                    if (needsMore(p + 2)) return nullptr;
                    if (p[2] != '\r') ++line_;
                }
            } else if (p[1] == '\r') {
                if (needsMore(p + 2)) return nullptr;
                if (p[2] != '\n') ++line_;
            }
            if (p[1] == 0) return p + 1;
            ++p;
        }
    }
}

JSONPullParser::Attempt JSONPullParser::readString(const char16_t* p) {
    const char16_t* firstSpecial = nullptr;
    const char16_t* const end = scanString(p, firstSpecial);
    if (!end) return kNeedMore;
    const char16_t* const after = passBlanks(*end == '"' ? end + 1 : end);
    text_ =
        firstSpecial ? decodeString(p, end, firstSpecial) : std::u16string_view(p, static_cast<std::size_t>(end - p));
    pos_ = const_cast<char16_t*>(after);
    return PullToken::Text;
}

// Escapes and line ends, in place from the first of them.
std::u16string_view JSONPullParser::decodeString(const char16_t* begin, const char16_t* end,
                                                 const char16_t* firstSpecial) {
    if (!firstSpecial) return {begin, static_cast<std::size_t>(end - begin)};
    const char16_t* const written =
        decodeFrom(begin, end, firstSpecial, '\\', [end](const char16_t* in, char16_t*& out) {
            if (++in == end) return in;
            const char16_t escaped = *in++;
            switch (escaped) {
                case '"':
                case '/':
                case '\\':
                    *out++ = escaped;
                    break;
                case 'b':
                    *out++ = '\b';
                    break;
                case 'f':
                    *out++ = '\f';
                    break;
                case 'n':
                    *out++ = '\n';
                    break;
                case 'r':
                    *out++ = '\r';
                    break;
                case 't':
                    *out++ = '\t';
                    break;
                case 'u': {
                    unsigned value = 0;
                    for (int i = 0; i < 4 && in < end; ++i) value = value << 4 | static_cast<unsigned>(hexValue(*in++));
                    *out++ = value == 0 ? u' ' : static_cast<char16_t>(value);
                    break;
                }
                default:
                    break;  // both are dropped
            }
            return in;
        });
    return {begin, static_cast<std::size_t>(written - begin)};
}

JSONPullParser::Attempt JSONPullParser::readLiteral(const char16_t* p, char16_t first) {
    const std::u16string_view word = first == 't' ? kTrue : first == 'f' ? kFalse : kNull;
    const PullParserError error = first == 't'   ? PullParserError::TrueExpected
                                  : first == 'f' ? PullParserError::FalseExpected
                                                 : PullParserError::NullExpected;
    for (std::size_t i = 1; i < word.size(); ++i, ++p) {
        if (needsMore(p)) return kNeedMore;
        if (*p != word[i]) return fail(error);
    }
    return endValue(p, word, error);
}

// After a scalar: the character that ends it, and blanks; the text is final.
JSONPullParser::Attempt JSONPullParser::endValue(const char16_t* p, std::u16string_view text, PullParserError error) {
    if (needsMore(p)) return kNeedMore;
    if (!endsValue(*p)) return fail(error);
    p = passBlanks(p);
    text_ = text;
    pos_ = const_cast<char16_t*>(p);
    return PullToken::Text;
}

JSONPullParser::Attempt JSONPullParser::readNumber(const char16_t* const start) {
    const char16_t* p = start;
    if (permissiveNumbers) {
        while (*p < 0x80 && kBareWord[*p]) ++p;
        return endValue(p, {start, static_cast<std::size_t>(p - start)}, PullParserError::InvalidCharInNumber);
    }
    for (;; ++p) {
        const char16_t c = *p;
        if (c < 0x80 && kStrictNumber[c]) continue;
        if (isLetter(c, 'i')) {
            // Infinity, in any case, or its first three letters.
            for (const char letter : {'n', 'f'}) {
                if (needsMore(++p)) return kNeedMore;
                if (!isLetter(*p, letter)) return fail(PullParserError::InvalidCharInNumber);
            }
            ++p;
            const char16_t* q = p;
            for (const char letter : {'i', 'n', 'i', 't', 'y'}) {
                if (needsMore(q)) return kNeedMore;
                if (!isLetter(*q, letter)) break;
                ++q;
            }
            if (q - p == 5) p = q;
            return endValue(p, *start == '-' ? u"-inf" : u"inf", PullParserError::InvalidCharInNumber);
        }
        if (isLetter(c, 'n')) {
            for (const char letter : {'a', 'n'}) {
                if (needsMore(++p)) return kNeedMore;
                if (!isLetter(*p, letter)) return fail(PullParserError::InvalidCharInNumber);
            }
            return endValue(p + 1, u"nan", PullParserError::InvalidCharInNumber);
        }
        if (c == 0 && needsMore(p)) return kNeedMore;
        break;
    }
    return endValue(p, {start, static_cast<std::size_t>(p - start)}, PullParserError::InvalidCharInNumber);
}

}  // namespace brisvane
