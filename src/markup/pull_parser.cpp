#include "markup/pull_parser.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "markup/names.h"

namespace brisvane {
namespace {

// Room behind the data for the NUL that ends it, and for scans that read a few units past it at once.
constexpr std::size_t kPaddingUnits = 32;
constexpr std::size_t kReadBytes = std::size_t{256} << 10;
// Units of an unfinished token from which a fill waits for more than a short read gives.
constexpr std::size_t kLongToken = std::size_t{1} << 20;

constexpr std::array<const char*, 32> kErrorTexts = {
    "No error",
    "Warning: Unmatched end tag",
    "Warning: No XML/JSON tag found",
    "Error: No XML/JSON data",
    "Error: Unmatched end tag",
    "Error: Unexpected end tag",
    "Error: Unmatched clear tag end",
    "Error: File not found",
    "Error: First Tag not found",
    "Error: Unknown character entity",
    "Error: Character code above 255 is forbidden in MultiByte char mode.",
    "Error: Invalid char in tag name",
    "Error: Invalid char in end tag name",
    "Error: Invalid char at tag end",
    "Error: Invalid char at PI end",
    "Error: Attribute with No Equal Sign",
    "Error: Quote or DoubleQuote expected",
    "Error: Unable to convert between WideChar and MultiByte chars",
    "Error: DOM Max Memory Reached",
    "Error: Memory Allocation error",
    "Error: read stream data",
    "Error: Unable to open file for writing",
    "Error: Cannot write into file",
    "Error: colon (:) character expected",
    "Error: invalid character inside number",
    "Error: 'true' string expected",
    "Error: 'false' string expected",
    "Error: 'null' string expected",
    "Warning: Base64-string length is not a multiple of 4",
    "Error: Base64-string contains an illegal character",
    "Warning: Base64-string is truncated",
    "Error: Base64 decode output buffer is too small",
};

// One step of a path: a name, an index, or both.
struct PathStep {
    std::u16string_view name;
    int index = 0;  // matches to pass over
};

// An optional sign and the leading digits; no digits read as 0.
int leadingInteger(std::u16string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), 1 << 30);
    return static_cast<int>(negative ? -value : value);
}

PathStep pathStep(std::u16string_view component, bool zeroBased) {
    const std::size_t bracket = component.find(u'[');
    if (bracket == std::u16string_view::npos) return {component, 0};
    const int index = leadingInteger(component.substr(bracket + 1));
    return {component.substr(0, bracket), zeroBased ? index : index - 1};
}

}  // namespace

const char* getPullParserErrorText(int code) {
    return code >= 0 && code < static_cast<int>(kErrorTexts.size()) ? kErrorTexts[code] : "Unknown error";
}

PullParser::PullParser(ByteSource* source, std::size_t bufferSize)
    : rawSource_(source), readStream_(source), bufferBytes_(std::max(bufferSize, kMinBufferSize)) {
    decoder_.setSource(source);
    attributes_.reserve(20);
}

PullParser::~PullParser() = default;

void PullParser::setSource(ByteSource* source) {
    const bool decoding = readStream_ == &decoder_;
    rawSource_ = source;
    decoder_.setSource(source);
    readStream_ = decoding ? static_cast<ByteSource*>(&decoder_) : source;
}

bool PullParser::setBufferSize(std::size_t bytes) {
    if (token_ != PullToken::None) return true;
    freeBuffers();
    bufferBytes_ = std::max(bytes, kMinBufferSize);
    return false;
}

bool PullParser::setCharEncoding(CharEncoding encoding) {
    requestedEncoding_ = encoding;
    switch (encoding) {
        case CharEncoding::Utf32:
        case CharEncoding::Utf8:
        case CharEncoding::CodePage:
            decoder_.setMode(encoding);
            readStream_ = &decoder_;
            return false;
        case CharEncoding::Utf16:
            readStream_ = rawSource_;
            return false;
        default:
            return true;
    }
}

void PullParser::reset() {
    token_ = PullToken::None;
    error_ = PullParserError::None;
    pendingSelfClose_ = false;
    inArray_ = false;
    depthAtToken_ = 0;
    line_ = 1;
    lineStart_ = 0;
    skippedLineEnd_ = -1;
    name_ = {};
    text_ = {};
    expectedEnd_ = {};
    clear_ = {};
    attributeCount_ = 0;
    endOfInput_ = false;
    pos_ = end_ = tokenStart_ = start_;
    bufferBase_ = 0;
    if (start_) endData();
}

void PullParser::freeBuffers() {
    buffer_.reset();
    start_ = pos_ = end_ = tokenStart_ = nullptr;
    capacity_ = 0;
    decoder_.release();
    skipNames_ = {};
    skipEnds_ = {};
}

PullParser::Attribute& PullParser::addAttribute() {
    if (static_cast<std::size_t>(attributeCount_) == attributes_.size()) attributes_.emplace_back();
    return attributes_[attributeCount_++];
}

bool PullParser::beginDocument(CharEncoding (*guess)(std::span<const char>), std::size_t guessBytes) {
    if (!buffer_) {
        capacity_ = bufferBytes_ / 2;
        // Not cleared: only the units behind the data, which a scan may read past its NUL, are.
        buffer_ = std::make_unique_for_overwrite<char16_t[]>(capacity_ + kPaddingUnits);
    }
    start_ = pos_ = end_ = tokenStart_ = buffer_.get();
    endData();
    bufferBase_ = 0;
    lineStart_ = 0;
    skippedLineEnd_ = -1;
    readStream_->prepare(bufferBytes_);
    readStream_->reset();

    PrefetchSource prefetch(*rawSource_, detectEncoding_ ? guessBytes : 1);
    if (prefetch.count() < 0) {
        fail(PullParserError::ReadFailed);
        return false;
    }
    if (prefetch.count() == 0) {
        fail(PullParserError::NoData);
        return false;
    }
    if (detectEncoding_) (void)setCharEncoding(guess(prefetch.bytes()));
    prefetch.skipByteOrderMark();

    // The prefetched bytes go through the same stages as the rest.
    ByteSource* const below = readStream_->getSource();
    if (below) readStream_->setSource(&prefetch);
    while (!prefetch.bytes().empty()) {
        if (!readInto(below ? *readStream_ : static_cast<ByteSource&>(prefetch))) break;
    }
    if (below) readStream_->setSource(below);
    if (error_ != PullParserError::None) {
        token_ = PullToken::Error;
        return false;
    }
    endOfInput_ = false;  // only the prefetch has ended
    return true;
}

// Reads once into the free room; false when nothing came.
bool PullParser::readInto(ByteSource& stream) {
    char* const room = reinterpret_cast<char*>(end_);
    const std::size_t roomBytes = std::min(2 * (capacity_ - static_cast<std::size_t>(end_ - start_)), readLimit_);
    if (roomBytes < 4) return false;  // cannot happen: a fill leaves half of the buffer free
    std::ptrdiff_t count = stream.read({room, roomBytes});
    // A source of UTF-16 bytes may cut a unit in two.
    while (count > 0 && count % 2 == 1 && static_cast<std::size_t>(count) < roomBytes) {
        const std::ptrdiff_t more = stream.read({room + count, 1});
        if (more <= 0) break;
        count += more;
    }
    if (count < 0) {
        error_ = PullParserError::ReadFailed;
        return false;
    }
    end_ += count / 2;
    endData();
    if (count == 0) endOfInput_ = true;
    lastReadShort_ = static_cast<std::size_t>(count) < roomBytes;
    return count > 0;
}

void PullParser::growBuffer() {
    const std::size_t kept = static_cast<std::size_t>(end_ - start_);
    // Room for the longest token and as much again to read it with, no more.
    const std::size_t capacity = std::min(2 * capacity_, std::max(capacity_ + kMinBufferSize, 2 * longestToken_));
    auto grown = std::make_unique_for_overwrite<char16_t[]>(capacity + kPaddingUnits);
    std::memcpy(grown.get(), start_, 2 * kept);
    const std::ptrdiff_t tokenOffset = tokenStart_ - start_;
    buffer_ = std::move(grown);
    capacity_ = capacity;
    bufferBytes_ = 2 * capacity;
    start_ = buffer_.get();
    end_ = start_ + kept;
    tokenStart_ = start_ + tokenOffset;
    endData();
    readStream_->prepare(bufferBytes_);
}

void PullParser::endData() { std::fill_n(end_, kPaddingUnits, u'\0'); }

bool PullParser::fillMore() {
    if (endOfInput_ || error_ != PullParserError::None || !start_) return false;
    if (tokenStart_ > start_) {
        const std::size_t kept = static_cast<std::size_t>(end_ - tokenStart_);
        std::memmove(start_, tokenStart_, 2 * kept);
        bufferBase_ += tokenStart_ - start_;
        tokenStart_ = start_;
        end_ = start_ + kept;
    }
    if (static_cast<std::size_t>(end_ - start_) > longestToken_) {
        error_ = PullParserError::MemoryLimit;
        return false;
    }
    // A token of more than half the buffer: make room for it rather than read in small pieces.
    if (2 * static_cast<std::size_t>(end_ - start_) > capacity_) growBuffer();
    pos_ = tokenStart_;
    // Fill well, so that a long token is not tried again for every small piece.
    // Pieces small enough to stay in the processor's cache between decoding and tokenizing, but at least as
    // large as what is kept, so that a long token is tried again only a few times.
    const auto kept = static_cast<std::size_t>(end_ - start_);
    readLimit_ = std::max(kReadBytes, 2 * kept);
    const std::size_t goal = std::min(capacity_ / 2, kept + readLimit_ / 4);
    // Where the source had less, more may come only much later, as from a pipe: what is there is parsed. But a token is
    // tried again from its start after each fill, so a long one waits for the goal, half as much again as it holds:
    // else a source that gives a little at a time would make the time grow with the square of the token's length.
    const bool waits = kept >= kLongToken;
    bool any = false;
    while (readInto(*readStream_)) {
        any = true;
        if (static_cast<std::size_t>(end_ - start_) >= goal || (lastReadShort_ && !waits)) break;
    }
    return any;
}

const char16_t* PullParser::passLineEnd(const char16_t* p) {
    const char16_t first = *p++;
    if (linesAreDocuments_) {
        if (first == '\n') {
            *const_cast<char16_t*>(--p) = 0;
            return p;
        }
        // A carriage return before the line feed belongs to the line end that ends the document, counted there.
        if (*p == '\n') return p;
    } else if ((*p == '\n' || *p == '\r') && *p != first) {
        ++p;
    }
    ++line_;
    lineStart_ = absolute(p) - 1;
    return p;
}

const char16_t* PullParser::decodeCarriageReturn(const char16_t* in, const char16_t* end, char16_t*& out,
                                                 bool afterLf) {
    const bool beforeLf = !afterLf && in + 1 < end && in[1] == '\n';
    if (!afterLf && !beforeLf) {
        ++line_;
        lineStart_ = absolute(in);
    }
    if (!afterLf) *out++ = '\n';
    return in + (beforeLf ? 2 : 1);
}

bool PullParser::skipLevels(int levels) {
    if (levels <= 0) return false;
    skipNames_.clear();
    skipEnds_.clear();
    // The element whose start tag was just read is entered too: in HTML the start of a sibling may end it.
    if (levels == 1 && token_ == PullToken::StartTag && htmlMode_) {
        skipNames_.append(name_);
        skipEnds_.push_back(skipNames_.size());
    }
    for (;;) {
        switch (nextToken()) {
            case PullToken::StartTag:
                if (htmlMode_ && closeLeftOpen(levels)) {
                    repeatToken();
                    return false;
                }
                skipNames_.append(name_);
                skipEnds_.push_back(skipNames_.size());
                ++levels;
                break;
            case PullToken::EndTag:
                for (;;) {
                    if (--levels == 0) return false;
                    if (skipEnds_.empty()) break;
                    skipEnds_.pop_back();
                    const std::size_t begin = skipEnds_.empty() ? 0 : skipEnds_.back();
                    const std::u16string_view entered = std::u16string_view(skipNames_).substr(begin);
                    const bool same = equalsWithoutCase(entered, name_);
                    skipNames_.resize(begin);
                    if (same) break;
                }
                break;
            case PullToken::EndOfData:
            case PullToken::Error:
                return true;
            default:
                break;
        }
    }
}

// In HTML, the start tag just read closes the nearest entered element of its kind when only elements that may stay
// open stand above it. True when that has closed all the levels that are skipped.
bool PullParser::closeLeftOpen(int& levels) {
    const LeftOpen kind = leftOpenKind(name_);
    if (kind == LeftOpen::None) return false;
    for (std::size_t entry = skipEnds_.size(); entry > 0; --entry) {
        const std::size_t begin = entry == 1 ? 0 : skipEnds_[entry - 2];
        const LeftOpen open = leftOpenKind(std::u16string_view(skipNames_).substr(begin, skipEnds_[entry - 1] - begin));
        if (open == LeftOpen::None) return false;
        if (open != kind) continue;
        levels -= static_cast<int>(skipEnds_.size() - entry + 1);
        skipEnds_.resize(entry - 1);
        skipNames_.resize(begin);
        return levels == 0;
    }
    return false;
}

bool PullParser::dataFollowsNul() {
    if (token_ != PullToken::EndOfData || linesAreDocuments_) return false;
    for (;;) {
        const char16_t* p = pos_;
        while (p < end_ && *p == 0) ++p;
        if (p < end_) return true;
        // Nothing read so far is kept. A read that fails leaves the rest unread as well.
        pos_ = tokenStart_ = end_;
        if (!fillMore()) return error_ != PullParserError::None;
    }
}

int PullParser::skipOneChar() {
    token_ = PullToken::EndTag;
    tokenStart_ = pos_;
    if (needsMore(pos_) && !fillMore() && error_ != PullParserError::None) {
        token_ = PullToken::Error;
        return 8;
    }
    if (pos_ == end_) return 1;
    // The character stands for a line end, unless a CR just before it has been counted as one; a character skipped
    // just before it is a line of its own.
    const std::int64_t at = absolute(pos_);
    if (line_ == 1 || lineStart_ != at - 1 || lineStart_ == skippedLineEnd_) {
        ++line_;
        lineStart_ = skippedLineEnd_ = at;
    }
    ++pos_;
    return 0;
}

bool PullParser::findPath(std::u16string_view path, char16_t separator, bool zeroBased, ParseResults* results) {
    const auto report = [&](int error) {
        if (!results) return;
        results->error = error;
        results->line = line_;
        results->column = column();
    };
    if (path.empty()) return true;
    if (path.front() == separator) path.remove_prefix(1);

    int up = 0;
    while (path.size() >= 3 && path[0] == '.' && path[1] == '.' && path[2] == separator) {
        ++up;
        path.remove_prefix(3);
    }
    if (up > 0 && skipLevels(up)) {
        report(error());
        return false;
    }
    if (path.empty()) {
        report(0);
        return true;
    }

    std::vector<PathStep> steps;
    for (std::size_t from = 0;;) {
        const std::size_t to = path.find(separator, from);
        steps.push_back(pathStep(path.substr(from, to == std::u16string_view::npos ? to : to - from), zeroBased));
        if (to == std::u16string_view::npos) break;
        from = to + 1;
    }
    std::vector<int> left(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) left[i] = steps[i].index;

    std::size_t current = 0;
    for (;;) {
        switch (nextToken()) {
            case PullToken::StartTag:
                if (equalsWithoutCase(name_, steps[current].name) && left[current] == 0) {
                    if (++current == steps.size()) {
                        report(0);
                        return true;
                    }
                } else {
                    if (equalsWithoutCase(name_, steps[current].name)) --left[current];
                    if (skipLevels(1)) {
                        report(error());
                        return false;
                    }
                }
                break;
            case PullToken::EndTag:
                if (current == 0) {
                    report(htmlMode_ ? 0 : static_cast<int>(PullParserError::UnexpectedEndTag));
                    return htmlMode_;
                }
                left[current] = steps[current].index;
                --current;
                break;
            case PullToken::EndOfData:
            case PullToken::Error:
                report(error());
                return false;
            default:
                break;
        }
    }
}

}  // namespace brisvane
