/*
 * Reads XML from a source through one buffer and parses it one whole element at a time. enter()
 * goes down to a nested element, and next() then answers its children one by one, each as a small
 * tree in `nodes_` whose names, values and contents are views into the buffer. The parse functions
 * do not read input themselves: they answer NeedMore, and the caller calls fill() with the
 * position to keep and starts that piece again. As fill() may move or replace the buffer, views
 * and pointers hold only until the next call that reads. A NUL behind the data stops the byte
 * loops at `end_`. After reset(), call enter() first and then next() until it answers End or
 * Damage.
 */
#include "office/excel_reader/xlsx_element_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "common/utf.h"

namespace brisvane {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view withoutPrefix(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// What a byte means to the scans of names and of texts.
enum : std::uint8_t { kPartOfName, kColon, kEndOfName };
// kNul stops the text loop at the terminator behind the data; a NUL within the data is told from
// it by comparing the position with `end_`.
enum : std::uint8_t { kOrdinary, kMarkup, kToDecode, kNul };

// Bytes not listed are 0, kPartOfName, and so are all bytes of characters beyond ASCII. The NUL
// ends a name, so that a scan cannot run past the data.
constexpr std::array<std::uint8_t, 256> kNameBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (const unsigned char c : {'\0', ' ', '\t', '\n', '\r', '/', '>', '=', '<', '"', '\''}) table[c] = kEndOfName;
    table[':'] = kColon;
    return table;
}();

constexpr std::array<std::uint8_t, 256> kTextBytes = [] {
    std::array<std::uint8_t, 256> table{};
    table['<'] = kMarkup;
    table['&'] = kToDecode;
    table['\r'] = kToDecode;
    table[0] = kNul;
    return table;
}();

std::uint8_t byteClass(const std::array<std::uint8_t, 256>& table, const char* p) {
    // The cast is needed where char is signed: the byte 0xC3 would otherwise be a negative index.
    return table[static_cast<unsigned char>(*p)];
}

bool sameWithoutCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61) and leaves small letters and digits as
        // they are.
        if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    }
    return true;
}

// The code point of a character reference's digits ("#65", "#x41"); 0 when it is none.
char32_t referencedCodePoint(std::string_view digits) {
    // The digits still start with their '#', so one character is removed for decimal and two for
    // hex.
    const bool hex = digits.size() > 1 && (digits[1] == 'x' || digits[1] == 'X');
    digits.remove_prefix(hex ? 2 : 1);
    if (digits.empty()) return 0;
    char32_t value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') digit = (c | 0x20) - 'a' + 10;
        if (digit < 0) return 0;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        // Tested after each digit, which also keeps the next multiplication within 32 bits however
        // many digits follow. For "#x41" the value goes from 4 to 4 * 16 + 1 = 65.
        if (value > 0x10FFFF) return 0;
    }
    // Surrogates are no characters of their own and count as no reference, as does the code point
    // 0.
    return value >= 0xD800 && value <= 0xDFFF ? 0 : value;
}

}  // namespace

// Forgets the input but keeps the buffer, so the next part can be scanned without a new
// allocation.
void XlsxElementScanner::reset() {
    pos_ = end_ = buffer_.get();
    endOfInput_ = false;
    failed_ = false;
    textTooLong_ = false;
    inside_ = false;
    started_ = false;
    nodes_.clear();
    attributes_.clear();
}

void XlsxElementScanner::release() {
    // The buffer goes before reset(), which then sets `pos_` and `end_` to null instead of leaving
    // them in freed memory. The next fill() allocates again.
    buffer_.reset();
    capacity_ = 0;
    reset();
    nodes_ = {};
    attributes_ = {};
    open_ = {};
    lastChild_ = {};
}

// Moves the bytes from `keep` to `end_` to the front of the buffer and reads more behind them. It
// answers true only when at least one byte was added, so callers that loop on it make progress.
// Afterwards they must go on from `pos_`, since their old pointers are stale.
bool XlsxElementScanner::fill(const char* keep) {
    const auto kept = static_cast<std::size_t>(end_ - keep);
    if (endOfInput_ || failed_) {
        pos_ = keep;
        return false;
    }
    // The buffer grows only when the bytes to keep fill it wholly, that is, when one tag or
    // element is larger than it. Otherwise moving them makes room enough.
    if (!buffer_ || kept == capacity_) {
        const std::size_t capacity = std::max(bufferSize_, 2 * capacity_);
        // One byte more than the capacity, for the NUL that is written at `end_` even when the
        // buffer is full.
        auto buffer = std::make_unique<char[]>(capacity + 1);
        if (kept > 0) std::memcpy(buffer.get(), keep, kept);
        buffer_ = std::move(buffer);
        capacity_ = capacity;
    } else if (kept > 0 && keep != buffer_.get()) {
        std::memmove(buffer_.get(), keep, kept);
    }
    pos_ = buffer_.get();
    // The buffer is filled up, so that an element cut short is parsed again only once before the buffer grows.
    char* out = buffer_.get() + kept;
    const char* const start = out;
    for (std::size_t room = capacity_ - kept; room > 0;) {
        const std::ptrdiff_t count = source_.read(std::span(out, room));
        if (count <= 0) {
            // Bytes read before a failure are still handed on; both flags keep later calls from
            // reading the source again.
            failed_ = count < 0;
            endOfInput_ = true;
            break;
        }
        out += count;
        room -= static_cast<std::size_t>(count);
    }
    end_ = out;
    *out = 0;
    if (out == start) return false;
    if (!started_) {
        started_ = true;
        // A UTF-8 byte order mark can stand only at the very start, so it is looked for after the
        // first read alone.
        if (end_ - pos_ >= 3 && std::memcmp(pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
    }
    return true;
}

const char* XlsxElementScanner::find(const char* from, char c) const {
    // Before the first read both pointers may be null, which std::memchr must not be given.
    if (from == end_) return nullptr;
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end_ - from)));
}

const char* XlsxElementScanner::find(const char* from, std::string_view text) const {
    for (const char* p = from; (p = find(p, text.front())) != nullptr; ++p) {
        // Any later match would start even nearer to the end, so the search can stop here.
        if (static_cast<std::size_t>(end_ - p) < text.size()) return nullptr;
        if (std::memcmp(p, text.data(), text.size()) == 0) return p;
    }
    return nullptr;
}

// Steps over a comment, a CDATA section, a processing instruction or a declaration that starts at
// `p`, and sets `after` behind it. The caller must have made sure that `p[1]` is there.
XlsxElementScanner::Parse XlsxElementScanner::skipSection(const char* p, const char*& after) const {
    const Parse more = endOfInput_ ? Parse::Damage : Parse::NeedMore;
    const auto startsWith = [&](std::string_view text) {
        return static_cast<std::size_t>(end_ - p) >= text.size() && std::memcmp(p, text.data(), text.size()) == 0;
    };
    std::string_view close = ">";
    std::size_t skip = 2;
    if (p[1] == '?') {
        close = "?>";
    } else if (end_ - p < 9 && !endOfInput_) {
        return Parse::NeedMore;  // too little to tell a comment or CDATA from the rest
    } else if (startsWith("<!--")) {
        close = "-->";
        skip = 4;
    } else if (startsWith("<![CDATA[")) {
        close = "]]>";
        skip = 9;
    }
    // The search starts behind the opening, so that the dashes of "<!-->" are not taken for the
    // end of the comment too. At the end of the input the opening itself may be cut, hence the
    // limit.
    const char* const end = find(p + std::min<std::ptrdiff_t>(skip, end_ - p), close);
    if (!end) return more;
    after = end + close.size();
    return Parse::Done;
}

const char* XlsxElementScanner::scanName(const char* p, std::string_view& name, std::string_view& qualified) {
    const char* const start = p;
    const char* colon = nullptr;
    for (;; ++p) {
        const std::uint8_t kind = byteClass(kNameBytes, p);
        if (kind == kPartOfName) continue;
        if (kind == kEndOfName) break;
        // Only the first colon parts the prefix: "a:b:c" has the name "b:c".
        if (!colon) colon = p;
    }
    qualified = {start, static_cast<std::size_t>(p - start)};
    name = colon ? std::string_view(colon + 1, static_cast<std::size_t>(p - colon - 1)) : qualified;
    return p;
}

// Parses from '<' to '>' and appends the attributes to `attributes_`, also when the tag turns out
// to be cut short or damaged, so the callers clear or drop them before another try. Attribute
// values are kept as written, with their references undecoded.
XlsxElementScanner::Parse XlsxElementScanner::parseStartTag(const char* p, Node& node, bool& selfClosing,
                                                            const char*& after) {
    const Parse more = endOfInput_ ? Parse::Damage : Parse::NeedMore;
    const char* s = scanName(p + 1, node.name, node.qualifiedName);
    // A name that reaches the end of the data may go on in the next read, so it cannot be used
    // yet.
    if (s == end_) return more;
    if (s == p + 1) return Parse::Damage;
    node.outerBegin = p;
    // An index and not a pointer, since the vector may move as attributes are added.
    node.firstAttribute = static_cast<int>(attributes_.size());
    for (;;) {
        while (isBlank(*s)) ++s;
        if (*s == '>' || *s == '/') break;
        if (s == end_) return more;
        Attribute& attribute = attributes_.emplace_back();
        std::string_view qualified;
        const char* const nameEnd = scanName(s, attribute.name, qualified);
        if (nameEnd == s) return Parse::Damage;
        s = nameEnd;
        while (isBlank(*s)) ++s;
        if (s == end_) return more;
        if (*s != '=') return Parse::Damage;
        ++s;
        while (isBlank(*s)) ++s;
        if (s == end_) return more;
        const char quote = *s;
        if (quote != '"' && quote != '\'') return Parse::Damage;
        const char* close = ++s;
        while (*close != quote && *close != 0) ++close;
        // The quick loop also stops at a NUL. That may be one within the value, so the rest of the
        // data is searched for the quote before the tag is taken as cut short.
        if (*close == 0 && !(close = find(close, quote))) return more;
        attribute.value = {s, static_cast<std::size_t>(close - s)};
        s = close + 1;
    }
    node.attributeCount = static_cast<int>(attributes_.size()) - node.firstAttribute;
    selfClosing = *s == '/';
    if (selfClosing) {
        if (s + 1 == end_) return more;
        if (s[1] != '>') return Parse::Damage;
        ++s;
    }
    after = s + 1;
    return Parse::Done;
}

XlsxElementScanner::Parse XlsxElementScanner::matchEndTag(const char* lt, const Node& open, const char*& gt) const {
    // Mostly written as the start tag was.
    const std::string_view qualified = open.qualifiedName;
    // Where '>' stands if the end tag repeats the start tag's name exactly; for "row" that is 5
    // bytes after the '<'. The comparison then needs no search.
    gt = lt + 2 + qualified.size();
    if (gt >= end_) return endOfInput_ ? Parse::Damage : Parse::NeedMore;
    bool same = *gt == '>';
    for (std::size_t i = 0; same && i < qualified.size(); ++i) same = lt[2 + i] == qualified[i];
    if (same) return Parse::Done;
    // The slower way, for blanks before '>' or another prefix: "</x:c >" closes an element named
    // "c", since only the name without prefix has to match.
    gt = find(lt + 2, '>');
    if (!gt) return endOfInput_ ? Parse::Damage : Parse::NeedMore;
    const char* nameEnd = gt;
    while (nameEnd > lt + 2 && isBlank(nameEnd[-1])) --nameEnd;
    return withoutPrefix({lt + 2, static_cast<std::size_t>(nameEnd - lt - 2)}) == open.name ? Parse::Done
                                                                                            : Parse::Damage;
}

namespace {

// The UTF-16 units of UTF-8 bytes: one for each byte that starts a character, two for those beyond the BMP.
std::size_t unitsOfUtf8(const char* begin, const char* end) {
    std::size_t units = 0;
    for (const char* p = begin; p < end; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        units += (byte & 0xC0) != 0x80 ? 1 : 0;
        // The first byte of a four-byte character counts twice, for its surrogate pair: a two-byte
        // character is one unit, a four-byte one two.
        units += byte >= 0xF0 ? 1 : 0;
    }
    return units;
}

}  // namespace

std::size_t XlsxElementScanner::textUnits(const Node& node, const char* end) const {
    // Works on a copy, because an open element still has its `contentEnd` right behind its start
    // tag and would seem empty.
    Node sofar = node;
    sofar.contentEnd = end;
    std::size_t units = 0;
    forEachTextPiece(sofar, [&units](std::string_view piece, bool raw) {
        units += raw ? unitsOfUtf8(piece.data(), piece.data() + piece.size()) : decodedUnits(piece);
    });
    return units;
}

bool XlsxElementScanner::holdsTooLongText() const {
    std::vector<const char*> ends(nodes_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) ends[i] = nodes_[i].contentEnd;
    // An open element's text ends where its open child starts, or where the data does.
    for (std::size_t i = 0; i < open_.size(); ++i) {
        ends[static_cast<std::size_t>(open_[i])] =
            i + 1 < open_.size() ? nodes_[static_cast<std::size_t>(open_[i + 1])].outerBegin : end_;
    }
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (textUnits(nodes_[i], ends[i]) > mostTextUnits_) return true;
    }
    return false;
}

// Nodes and attributes are stored in document order, so an element just ended, with all inside it,
// is the tail of both vectors. Only then may its index be given here.
void XlsxElementScanner::dropNodesFrom(int index) {
    const auto attributes = static_cast<std::size_t>(nodes_[static_cast<std::size_t>(index)].firstAttribute);
    nodes_.resize(static_cast<std::size_t>(index));
    attributes_.resize(attributes);
}

void XlsxElementScanner::linkToParent(int index) {
    // `lastChild_` runs parallel to `open_`; -1 means that the open element has no child yet, so
    // the new one becomes its first child rather than a sibling.
    int& last = lastChild_.back();
    (last < 0 ? nodes_[static_cast<std::size_t>(open_.back())].firstChild
              : nodes_[static_cast<std::size_t>(last)].nextSibling) = index;
    last = index;
}

XlsxElementScanner::Parse XlsxElementScanner::parseElement(const char* p, const char*& after) {
    const Parse parse = parseNodes(p, after);
    // The bytes of an element are never fewer than the units of any one of its texts, which are counted only when
    // they could pass the most: as soon as the buffer would grow for them, or when the element ends.
    if (parse == Parse::Damage) return parse;
    // An unfinished element is measured up to the end of the data, so a text that is too long
    // stops the scan before the buffer grows on and on.
    const char* const reached = parse == Parse::Done ? after : end_;
    if (static_cast<std::size_t>(reached - p) > mostTextUnits_ && holdsTooLongText()) {
        // Tells this case apart from malformed XML, as both are answered as Damage.
        textTooLong_ = true;
        return Parse::Damage;
    }
    return parse;
}

// Parses the element at `p` with all its descendants, without recursion: `open_` is the stack of
// elements not yet ended. `nodes_` must be empty on entry, so that the element itself is node 0.
// For "<row><c/></row>" node 0 is the row and node 1 the c, linked as its first child. NeedMore
// leaves half a tree behind, which the caller must clear before it parses again from the start.
XlsxElementScanner::Parse XlsxElementScanner::parseNodes(const char* p, const char*& after) {
    const Parse more = endOfInput_ ? Parse::Damage : Parse::NeedMore;
    open_.clear();
    lastChild_.clear();
    // In locals, which the loops keep in registers: the children of the element, and the child left out.
    std::size_t childCount = 0;
    const std::size_t mostChildren = mostChildren_;
    int dropFrom = -1;
    for (;;) {
        // p stands at a start tag.
        const auto index = static_cast<int>(nodes_.size());
        Node& node = nodes_.emplace_back();
        bool selfClosing = false;
        const char* tagEnd = nullptr;
        if (const Parse parse = parseStartTag(p, node, selfClosing, tagEnd); parse != Parse::Done) return parse;
        // An empty element until its end tag is met; for a self-closing one this is already right.
        node.contentBegin = node.contentEnd = node.outerEnd = tagEnd;
        // A child beyond the most kept is parsed, but not linked, and its nodes go once it ends.
        const bool dropped = open_.size() == 1 && ++childCount > mostChildren;
        // Only direct children of the outermost element are counted. With 3 as the most, the
        // fourth child gets its index noted here, and its nodes go when its end tag is reached.
        if (dropped) dropFrom = index;
        if (!dropped && !open_.empty()) linkToParent(index);
        if (!selfClosing) {
            // A limit on the nesting, which also bounds the two stacks.
            if (open_.size() == kMaxDepth) return Parse::Damage;
            open_.push_back(index);
            lastChild_.push_back(-1);
        } else if (open_.empty()) {
            after = tagEnd;
            return Parse::Done;
        } else if (dropped) {
            dropNodesFrom(index);
        }
        p = tagEnd;
        // The content, up to the next start tag.
        for (;;) {
            std::uint8_t kind = kOrdinary;
            while ((kind = byteClass(kTextBytes, p)) == kOrdinary) ++p;
            if (kind == kToDecode) {
                // References and carriage returns have to be decoded, so the content can no longer
                // be taken as it stands.
                nodes_[static_cast<std::size_t>(open_.back())].plain = false;
                ++p;
                continue;
            }
            if (kind == kNul) {
                if (p == end_) return more;
                ++p;  // a NUL of the data, which is left to the text
                continue;
            }
            const char* const lt = p;
            if (end_ - lt < 2) return more;
            Node& current = nodes_[static_cast<std::size_t>(open_.back())];
            if (lt[1] != '/') {
                current.plain = false;
                // Leaves `p` at the '<', where the outer loop expects the start tag of the child.
                if (lt[1] != '!' && lt[1] != '?') break;  // a child's start tag
                if (const Parse parse = skipSection(lt, p); parse != Parse::Done) return parse;
                continue;
            }
            const char* gt = nullptr;
            if (const Parse parse = matchEndTag(lt, current, gt); parse != Parse::Done) return parse;
            // The content ends before the end tag, the element behind it; the walk over the
            // parent's text uses `outerEnd` to jump over a child.
            current.contentEnd = lt;
            current.outerEnd = gt + 1;
            const int closed = open_.back();
            open_.pop_back();
            lastChild_.pop_back();
            if (open_.empty()) {
                after = gt + 1;
                return Parse::Done;
            }
            // The mark is taken back with the drop, so that the next child beyond the limit can
            // set its own.
            if (closed == dropFrom) dropNodesFrom(std::exchange(dropFrom, -1));
            p = gt + 1;
        }
    }
}

// Goes down one level for each name of the path and stops inside the last. It searches only
// forward from `pos_`, so what was passed before is not found again. Names are compared without
// prefix and case.
bool XlsxElementScanner::enter(std::initializer_list<std::string_view> path) {
    inside_ = false;
    if (!started_ && !fill(pos_)) return false;
    for (const std::string_view wanted : path) {
        for (;;) {
            nodes_.clear();
            attributes_.clear();
            const char* const lt = find(pos_, '<');
            if (!lt || end_ - lt < 2) {
                // The text before the next tag is not needed, so only a '<' at the very end is
                // kept.
                if (!fill(lt ? lt : end_)) return false;
                continue;
            }
            // Not damage: the element looked for is just not there, so `failed_` stays unset.
            if (lt[1] == '/') return false;  // the element around ends first
            const char* after = nullptr;
            Parse parse = Parse::Done;
            bool found = false;
            if (lt[1] == '!' || lt[1] == '?') {
                parse = skipSection(lt, after);
            } else {
                Node node;
                bool selfClosing = false;
                parse = parseStartTag(lt, node, selfClosing, after);
                found = parse == Parse::Done && sameWithoutCase(node.name, wanted);
                if (found && selfClosing) {
                    // An empty element: nothing inside it, and nothing at a path through it.
                    pos_ = after;
                    // For the last name of the path an empty element counts as found; `inside_`
                    // stays false, so next() answers End at once.
                    return wanted == *(path.end() - 1);
                }
                if (parse == Parse::Done && !found && !selfClosing) {
                    // Another element is skipped as a whole, so that an element of the wanted name
                    // deeper inside it is not mistaken for one on this level.
                    pos_ = lt;
                    if (!skipElement()) return false;
                    continue;
                }
            }
            if (parse == Parse::Damage) {
                failed_ = true;
                return false;
            }
            if (parse == Parse::NeedMore) {
                if (!fill(lt)) return false;
                continue;
            }
            pos_ = after;
            if (found) break;
        }
    }
    inside_ = true;
    return true;
}

// Skips the element whose start tag is at `pos_`. Only one tag at a time has to fit in the buffer,
// so an element far larger than it passes without making it grow.
bool XlsxElementScanner::skipElement() {
    // Copies of the names, because fill() overwrites the bytes that views would point to.
    struct Open {
        std::string name;
        std::string qualifiedName;
    };
    std::vector<Open> open;
    for (;;) {
        const char* const lt = find(pos_, '<');
        if (!lt || end_ - lt < 2) {
            // Texts are not kept: only a tag cut short is.
            if (!fill(lt ? lt : end_)) break;
            continue;
        }
        const char* after = nullptr;
        Parse parse = Parse::Done;
        if (lt[1] == '!' || lt[1] == '?') {
            parse = skipSection(lt, after);
        } else if (lt[1] == '/') {
            if (open.empty()) {
                parse = Parse::Damage;
            } else {
                Node closing;
                closing.name = open.back().name;
                closing.qualifiedName = open.back().qualifiedName;
                const char* gt = nullptr;
                parse = matchEndTag(lt, closing, gt);
                if (parse == Parse::Done) {
                    after = gt + 1;
                    open.pop_back();
                }
            }
        } else {
            Node node;
            bool selfClosing = false;
            parse = parseStartTag(lt, node, selfClosing, after);
            // Attributes are of no use here and would pile up over a long element.
            attributes_.clear();
            if (parse == Parse::Done && !selfClosing) {
                open.push_back({std::string(node.name), std::string(node.qualifiedName)});
            }
        }
        if (parse == Parse::NeedMore) {
            if (!fill(lt)) break;
            continue;
        }
        if (parse == Parse::Damage) break;
        pos_ = after;
        // The stack is empty again once the outermost element has ended, or at once when it closes
        // itself.
        if (open.empty()) return true;
    }
    // Reached only by the breaks above, when the input ends too early or a tag is malformed.
    failed_ = true;
    return false;
}

// Parses the next child of the element entered and leaves it in `nodes_` as node 0, valid until
// the next call. With `only` given, children of other names are skipped without building their
// nodes.
XlsxElementScanner::Step XlsxElementScanner::next(std::string_view only) {
    nodes_.clear();
    attributes_.clear();
    while (inside_) {
        const char* const lt = find(pos_, '<');
        if (!lt || end_ - lt < 2) {
            if (fill(lt ? lt : end_)) continue;
            failed_ = true;  // the part ends before the element entered does
            break;
        }
        // Children are consumed together with their end tags, so an end tag met here is that of
        // the element entered.
        if (lt[1] == '/') {
            inside_ = false;
            break;
        }
        if (!only.empty() && lt[1] != '!' && lt[1] != '?') {
            std::string_view name;
            std::string_view qualified;
            // A name cut by the end of the data cannot be compared yet: "ro" may still become
            // "row".
            if (scanName(lt + 1, name, qualified) == end_) {
                if (fill(lt)) continue;
                failed_ = true;
                break;
            }
            if (!sameWithoutCase(name, only)) {
                pos_ = lt;
                if (!skipElement()) break;
                continue;
            }
        }
        const char* after = nullptr;
        const Parse parse = lt[1] == '!' || lt[1] == '?' ? skipSection(lt, after) : parseElement(lt, after);
        if (parse == Parse::Damage) {
            failed_ = true;
            break;
        }
        if (parse == Parse::NeedMore) {
            // The half-built tree points into the buffer that fill() is about to change.
            nodes_.clear();
            attributes_.clear();
            if (fill(lt)) continue;
            failed_ = true;  // cut short inside an element
            break;
        }
        pos_ = after;
        // No nodes means that a comment or the like was passed, so the loop goes on to the next
        // tag.
        if (!nodes_.empty()) return Step::Element;
    }
    // Further calls skip the loop and give the same answer again.
    inside_ = false;
    nodes_.clear();
    return failed_ ? Step::Damage : Step::End;
}

// The name must match in case and be given without prefix; the first match counts. A missing
// attribute and one with an empty value both give an empty view. The value is as written, so
// references in it still need appendDecoded().
std::string_view XlsxElementScanner::attributeValue(const Node& node, std::string_view name) const {
    for (int i = node.firstAttribute; i < node.firstAttribute + node.attributeCount; ++i) {
        const Attribute& candidate = attributes_[static_cast<std::size_t>(i)];
        if (candidate.name.size() == name.size() && std::equal(name.begin(), name.end(), candidate.name.begin())) {
            return candidate.value;
        }
    }
    return {};
}

// Answers an index into `nodes_`, or -1. Children beyond the most kept are not linked and so are
// not found.
int XlsxElementScanner::childNamed(const Node& node, std::string_view name, bool anyCase) const {
    for (int child = node.firstChild; child >= 0; child = nodes_[static_cast<std::size_t>(child)].nextSibling) {
        const std::string_view candidate = nodes_[static_cast<std::size_t>(child)].name;
        if (anyCase ? sameWithoutCase(candidate, name) : candidate == name) return child;
    }
    return -1;
}

// Calls `visit` (bytes, taken as they stand) for each piece of text and each character that a reference or a line end
// stands for, in order.
template <class Visit>
void forEachDecoded(std::string_view raw, Visit visit) {
    std::size_t i = 0;
    while (i < raw.size()) {
        const std::size_t special = raw.find_first_of("&\r", i);
        // Without a further special byte this piece is the whole rest, as substr() cuts the length
        // at the end. The piece may be empty.
        visit(raw.substr(i, special - i));
        if (special == std::string_view::npos) return;
        i = special + 1;
        if (raw[special] == '\r') {
            // A carriage return, alone or with the line feed after it, becomes one line feed, as
            // XML asks: "a\r\nb" gives "a", "\n" and "b".
            visit("\n");
            if (i < raw.size() && raw[i] == '\n') ++i;
            continue;
        }
        // An entity that is not known, or not closed, stays as it is written.
        const std::size_t semicolon = raw.find(';', i);
        const std::string_view name =
            semicolon == std::string_view::npos ? std::string_view() : raw.substr(i, semicolon - i);
        std::string_view replacement;
        if (name == "lt") replacement = "<";
        if (name == "gt") replacement = ">";
        if (name == "amp") replacement = "&";
        if (name == "quot") replacement = "\"";
        if (name == "apos") replacement = "'";
        if (!replacement.empty()) {
            visit(replacement);
        } else if (const char32_t codePoint = name.starts_with('#') ? referencedCodePoint(name) : 0) {
            char bytes[4];
            visit(std::string_view(bytes, static_cast<std::size_t>(appendUtf8(bytes, codePoint) - bytes)));
        } else {
            // Only the '&' is passed on, and the scan goes on right behind it, so "&foo;" comes
            // out unchanged as "&" and "foo;".
            visit("&");
            continue;
        }
        i = semicolon + 1;
    }
}

void XlsxElementScanner::appendDecoded(std::string_view raw, std::string& out) {
    forEachDecoded(raw, [&out](std::string_view piece) { out.append(piece); });
}

// Goes through the same pieces as appendDecoded(), so the count agrees with the text that it would
// append.
std::size_t XlsxElementScanner::decodedUnits(std::string_view raw) {
    std::size_t units = 0;
    forEachDecoded(
        raw, [&units](std::string_view piece) { units += unitsOfUtf8(piece.data(), piece.data() + piece.size()); });
    return units;
}

// Visits the element's own text in order, without that of its children. `visit` gets each piece
// and whether it is raw, from CDATA, or still to be decoded. `shape`, when given, is set to the
// numbers of texts and sections met.
template <class Visit>
void XlsxElementScanner::forEachTextPiece(const Node& node, Visit visit, TextShape* shape) const {
    TextShape counted;
    const char* p = node.contentBegin;
    int child = node.firstChild;
    while (p < node.contentEnd) {
        const auto* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(node.contentEnd - p)));
        if (!lt) lt = node.contentEnd;
        if (lt > p) {
            visit(std::string_view(p, static_cast<std::size_t>(lt - p)), false);
            ++counted.texts;
        }
        if (lt == node.contentEnd) break;
        if (lt[1] == '!' || lt[1] == '?') {
            const char* after = nullptr;
            if (skipSection(lt, after) != Parse::Done) break;
            // Comments and CDATA sections count, processing instructions do not.
            if (lt[1] == '!') ++counted.sections;
            if (std::string_view(lt, static_cast<std::size_t>(after - lt)).starts_with("<![CDATA[")) {
                // 12 is the opening of 9 bytes and the "]]>" of 3: "<![CDATA[ab]]>" has 14 bytes
                // and gives the 2 between them.
                visit(std::string_view(lt + 9, static_cast<std::size_t>(after - lt - 12)), true);
            }
            p = after;
            continue;
        }
        // A child's tag without a linked node, as in an element still being read or beyond the
        // most children, gives no place to jump to, so the walk ends here.
        if (child < 0) break;
        p = nodes_[static_cast<std::size_t>(child)].outerEnd;
        child = nodes_[static_cast<std::size_t>(child)].nextSibling;
    }
    if (shape) *shape = counted;
}

void XlsxElementScanner::appendText(const Node& node, std::string& out, TextShape* shape) const {
    forEachTextPiece(
        node,
        [&out](std::string_view piece, bool raw) {
            // CDATA is taken as it stands: "&amp;" in it stays five characters, while in ordinary
            // text it becomes "&".
            if (raw) {
                out.append(piece);
            } else {
                appendDecoded(piece, out);
            }
        },
        shape);
}

}  // namespace brisvane
