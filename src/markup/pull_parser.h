#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/packed_utf16_string.h"
#include "markup/byte_source.h"

namespace brisvane {

class DomBuilder;

enum class PullToken : int {
    None = 0,  // nothing read yet
    StartTag = 1,
    EndTag = 2,
    Text = 3,
    ClearSection = 4,  // CDATA, comment, DOCTYPE and the like
    Declaration = 5,   // a processing instruction such as <?xml ...?>
    EndOfData = 6,
    // An element that holds one text and nothing else, start tag to end tag, when a tree is built: name() and text()
    // give it. Other callers never see it.
    Leaf = 7,
    Error = 8,
};

// The numbers are those that messages and callers show.
enum class PullParserError : int {
    None = 0,
    UnmatchedEndTag = 1,  // a warning: the tree is still usable
    NoTagFound = 2,
    NoData = 3,
    UnexpectedEndTag = 5,
    UnmatchedClearTagEnd = 6,
    UnknownEntity = 9,
    InvalidCharInTagName = 11,
    InvalidCharInEndTagName = 12,
    InvalidCharAtTagEnd = 13,
    InvalidCharAtDeclarationEnd = 14,
    AttributeWithoutEqualSign = 15,
    QuoteExpected = 16,
    MemoryLimit = 18,
    MemoryAllocation = 19,
    ReadFailed = 20,
    ColonExpected = 23,
    InvalidCharInNumber = 24,
    TrueExpected = 25,
    FalseExpected = 26,
    NullExpected = 27,
};

// "Unknown error" for a code without a text.
const char* getPullParserErrorText(int code);

struct ParseResults {
    int error = 0;
    std::int64_t line = 0;
    int column = 0;
};

// What a clear section held, and how it was written.
struct ClearSection {
    std::u16string_view value;
    const char16_t* opening = nullptr;
    const char16_t* closing = nullptr;
};

// The common part of the XML and JSON tokenizers: a UTF-16 buffer filled from a ByteSource, one token per call.
//
// Texts, names and values are views into the buffer (or constants), valid until the next call. The tokenizers never
// write while they look for the end of a token: a token that the buffer cuts short is simply tried again once more
// has been read, and only a whole token is decoded in place.
class PullParser {
public:
    static constexpr std::size_t kMinBufferSize = 1024;

    PullParser(ByteSource* source, std::size_t bufferSize);
    PullParser(const PullParser&) = delete;
    PullParser& operator=(const PullParser&) = delete;
    virtual ~PullParser();

    // The source of the next document; a converting stage stays in between.
    void setSource(ByteSource* source);
    // Refused, answering true, once a document has begun.
    [[nodiscard]] bool setBufferSize(std::size_t bytes);
    std::size_t bufferSize() const { return bufferBytes_; }
    void setHtmlMode(bool on) { htmlMode_ = on; }
    bool htmlMode() const { return htmlMode_; }
    // Whether every text is a value of the document, never blank padding between elements, as in JSON.
    bool textsAreValues() const { return textsAreValues_; }
    void setAutoDetectEncoding(bool on) { detectEncoding_ = on; }
    // Answers true, and keeps the encoding in effect, for one that the parser cannot read.
    bool setCharEncoding(CharEncoding encoding);
    CharEncoding getCharEncoding() const { return requestedEncoding_; }
    // A token that grows past this many units fails with error 18, before the buffer holds it whole; by default the
    // longest text of a cell.
    void setLongestToken(std::size_t units) { longestToken_ = std::max<std::size_t>(units, kMinBufferSize); }
    static constexpr std::size_t kLongestCellText = PackedUtf16String::kMaxUnits;

    // Before a new document.
    virtual void reset();
    void freeBuffers();
    virtual PullToken nextToken() = 0;
    // While a tree is built, an element of a single text may come whole, as a leaf.
    void allowLeaves(bool on) { leafAllowed_ = on; }
    // While leaves are allowed: hands the builder the elements that follow, one after the other, while each is a leaf
    // that the tokenizer can take at once, and stops before the first that is not, or when the builder takes no more.
    // The next token then reads on the ordinary way. Worth asking only of a tokenizer that offers it.
    virtual void takeLeaves(DomBuilder& builder) { (void)builder; }
    bool offersLeafRuns() const { return offersLeafRuns_; }
    PullToken getTokenType() const { return token_ == kRepeat ? repeated_ : token_; }
    // The next call answers the token just read once more, with all that it holds.
    void repeatToken() {
        repeated_ = token_;
        token_ = kRepeat;
    }

    int error() const { return static_cast<int>(error_); }
    std::int64_t line() const { return line_; }
    // Units from the last line end to the current position; 0 where the format does not count them.
    virtual int column() const { return 0; }
    // XML: the elements open when the token began; JSON: the level of its name.
    int depth() const { return depthAtToken_; }

    // A start or end tag's name.
    std::u16string_view name() const { return name_; }
    std::u16string_view text() const { return text_; }
    // The name of the innermost open element, which the next end tag most likely closes: a tokenizer may then match
    // the tag without reading its name, and answer this very view as its name. Empty for none; it must stay valid
    // until the next token.
    void expectEndTag(std::u16string_view name) { expectedEnd_ = name; }
    // The start tag just read closes itself: the end tag comes next.
    bool pendingSelfClose() const { return pendingSelfClose_; }
    bool inArray() const { return inArray_; }
    int attributeCount() const { return attributeCount_; }
    std::u16string_view attributeName(int index) const { return attributes_[index].name; }
    std::u16string_view getAttributeValue(int index) const { return attributes_[index].value; }
    const ClearSection& clearSection() const { return clear_; }

    // Leaves n enclosing elements; n = 1 skips the element whose start tag was just read.
    // True when the data ended or failed first.
    [[nodiscard]] bool skipLevels(int levels);
    // At the end of the data: whether it came at a NUL character of the input with more than NULs behind it, or with
    // a failed read behind them, which is then not read. Reads on over the NULs to tell; never where lines are
    // documents.
    bool dataFollowsNul();
    // Steps over the character at the position, which ends a document inside the data and counts as a line end:
    // 0 done, 1 nothing left, 8 read failure.
    int skipOneChar();
    // Reads on to just after the start tag at the path, relative to the position; "../" leaves an element first.
    // Indexes in brackets count matching siblings. `results` may be null.
    bool findPath(std::u16string_view path, char16_t separator, bool zeroBased, ParseResults* results);

protected:
    // What a tokenizer answers when the token goes on beyond what has been read.
    static constexpr PullToken kNeedMore = static_cast<PullToken>(-1);
    // The state after repeatToken, which the tokenizers test together with the end of the data, at no extra cost.
    static constexpr PullToken kRepeat = static_cast<PullToken>(9);
    bool textsAreValues_ = false;
    bool offersLeafRuns_ = false;
    // The test at the start of nextToken: true when the token is already known.
    bool tokenIsKnown() const {
        constexpr unsigned kKnown = 1u << static_cast<unsigned>(PullToken::EndOfData) |
                                    1u << static_cast<unsigned>(PullToken::Error) |
                                    1u << static_cast<unsigned>(kRepeat);
        return (kKnown >> static_cast<unsigned>(token_) & 1u) != 0;  // token_ is never negative
    }
    // The token that is known: a repeated one, or the end of the data.
    PullToken knownToken() { return token_ == kRepeat ? token_ = repeated_ : token_; }

    struct Attribute {
        std::u16string_view name;
        std::u16string_view value;
    };

    // The first token's work: buffer, encoding, byte order mark, first fill. False when it failed (token 8 set).
    bool beginDocument(CharEncoding (*guess)(std::span<const char>), std::size_t guessBytes);
    // Reads more behind the data, keeping the current token (from tokenStart_), which may move.
    // False when nothing more came: at the end of the input, or on a failure (then error_ is set).
    bool fillMore();
    // Whether p stands at the end of what has been read while more may come.
    bool needsMore(const char16_t* p) const { return p == end_ && !endOfInput_; }
    bool atEndOfInput() const { return endOfInput_; }

    PullToken answer(PullToken token) { return token_ = token; }
    PullToken fail(PullParserError error) {
        error_ = error;
        return token_ = PullToken::Error;
    }
    // A line end at p (LF, CR, CR LF or LF CR); answers what follows it. Where lines are documents, a line feed is
    // the NUL that ends one, and the position stays on it; a carriage return before it is passed without being
    // counted, and any other is a line end of its own.
    const char16_t* passLineEnd(const char16_t* p);
    // A CR at `in`, in a text that is decoded in place up to `end`: with the LF before or after it one line end, whose
    // LF the scan has counted, else a line end of its own; either way one LF. Answers what follows.
    const char16_t* decodeCarriageReturn(const char16_t* in, const char16_t* end, char16_t*& out, bool afterLf);
    // Decodes a text in place from `firstSpecial`, its first carriage return or `marker`: each line end becomes one
    // LF, and at each marker `decode(in, out)` writes what it stands for and answers the unit after it, or null to give
    // up. Answers the end of what was written, or null; the text only shrinks.
    template <class Decode>
    char16_t* decodeFrom(const char16_t* begin, const char16_t* end, const char16_t* firstSpecial, char16_t marker,
                         Decode&& decode) {
        auto* out = const_cast<char16_t*>(firstSpecial);
        bool afterLf = firstSpecial > begin && firstSpecial[-1] == '\n';
        for (const char16_t* in = firstSpecial; in < end;) {
            const char16_t c = *in;
            if (c == '\r') {
                in = decodeCarriageReturn(in, end, out, afterLf);
                afterLf = false;
                continue;
            }
            afterLf = c == '\n';
            if (c != marker) {
                *out++ = c;
                ++in;
                continue;
            }
            in = decode(in, out);
            if (!in) return nullptr;
        }
        return out;
    }
    std::int64_t absolute(const char16_t* p) const { return bufferBase_ + (p - start_); }

    std::vector<Attribute>& attributeTable() { return attributes_; }
    Attribute& addAttribute();

    // What a tokenizer works with.
    char16_t* start_ = nullptr;
    char16_t* pos_ = nullptr;
    char16_t* end_ = nullptr;  // *end_ is always a NUL
    char16_t* tokenStart_ = nullptr;
    std::int64_t line_ = 1;
    std::int64_t lineStart_ = 0;        // absolute unit position of the last line end
    std::int64_t skippedLineEnd_ = -1;  // that of the last one that skipOneChar stepped over

    PullToken token_ = PullToken::None;
    PullParserError error_ = PullParserError::None;
    int depthAtToken_ = 0;
    std::u16string_view name_;
    std::u16string_view text_;
    std::u16string_view expectedEnd_;
    ClearSection clear_;
    int attributeCount_ = 0;
    bool pendingSelfClose_ = false;
    bool inArray_ = false;
    bool leafAllowed_ = false;
    bool linesAreDocuments_ = false;        // a line feed ends a document as a NUL does
    PullToken repeated_ = PullToken::None;  // while token_ is kRepeat

private:
    bool readInto(ByteSource& stream);
    bool closeLeftOpen(int& levels);
    void growBuffer();
    // The NUL at end_, and the padding behind it that scans may read.
    void endData();

    ByteSource* rawSource_;
    ByteSource* readStream_;
    BytesToWideStream decoder_;
    std::size_t bufferBytes_;
    std::size_t longestToken_ = kLongestCellText;
    bool htmlMode_ = false;
    bool detectEncoding_ = true;
    CharEncoding requestedEncoding_ = CharEncoding::Utf16;
    bool endOfInput_ = false;

    std::unique_ptr<char16_t[]> buffer_;
    std::size_t capacity_ = 0;                        // units for data; a NUL and some padding follow
    std::size_t readLimit_ = std::size_t{256} << 10;  // bytes asked of the stream at once
    bool lastReadShort_ = false;                      // it gave less than asked: all that it had at hand
    std::int64_t bufferBase_ = 0;                     // the absolute position of start_
    std::vector<Attribute> attributes_;
    std::u16string skipNames_;           // the names that skipLevels has entered, one after the other
    std::vector<std::size_t> skipEnds_;  // where each ends
};

}  // namespace brisvane
