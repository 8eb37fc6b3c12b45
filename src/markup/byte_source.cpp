#include "markup/byte_source.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "common/byte_block.h"
#include "common/byte_order.h"
#include "common/utf.h"
#include "core/utilities.h"

namespace brisvane {
namespace {

// The length of the sequence that a byte begins, by the lenient rule that every reader here shares.
constexpr int sequenceLength(unsigned char lead) {
    if (lead < 0xC2 || lead > 0xF4) return 1;
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

std::ptrdiff_t MemoryByteSource::read(std::span<char> buffer) {
    const auto count = std::min<std::size_t>(buffer.size(), end_ - next_);
    if (count > 0) std::memcpy(buffer.data(), next_, count);
    next_ += count;
    return static_cast<std::ptrdiff_t>(count);
}

void BytesToWideStream::prepare(std::size_t bufferSize) {
    const std::size_t size = std::max<std::size_t>(bufferSize / 2, 16);
    if (size == work_.size()) return;
    std::vector<char> grown(size);
    const std::size_t pending = std::min(pendingEnd_ - pendingStart_, size);
    if (pending > 0) std::memcpy(grown.data(), work_.data() + pendingStart_, pending);
    work_ = std::move(grown);
    pendingStart_ = 0;
    pendingEnd_ = pending;
}

void BytesToWideStream::reset() {
    pendingStart_ = pendingEnd_ = 0;
    codePage_.reset();
}

void BytesToWideStream::release() {
    work_ = {};
    reset();
}

std::ptrdiff_t BytesToWideStream::read(std::span<char> buffer) {
    if (work_.empty()) prepare(buffer.size());
    const std::size_t room = buffer.size() / 2;
    // Up to half of the caller's bytes: each byte gives at most one unit.
    const std::size_t wanted = std::min(work_.size(), room);
    if (wanted == 0) return 0;
    auto* const out = reinterpret_cast<char16_t*>(buffer.data());
    for (;;) {
        bool sourceEnded = false;
        if (pendingEnd_ - pendingStart_ < wanted) {
            if (pendingStart_ > 0) {
                std::memmove(work_.data(), work_.data() + pendingStart_, pendingEnd_ - pendingStart_);
                pendingEnd_ -= pendingStart_;
                pendingStart_ = 0;
            }
            const std::ptrdiff_t count = source_->read({work_.data() + pendingEnd_, wanted - pendingEnd_});
            if (count < 0) return -1;
            pendingEnd_ += static_cast<std::size_t>(count);
            sourceEnded = count == 0;
        }
        if (pendingEnd_ == pendingStart_) return 0;
        std::size_t units = mode_ == CharEncoding::CodePage ? decodeCodePage(out, room) : decode(out, room);
        if (units == 0 && sourceEnded) {
            // A sequence that the data cuts short: its bytes stand for themselves rather than being lost.
            for (; pendingStart_ < pendingEnd_ && units < room; ++pendingStart_) {
                out[units++] = static_cast<unsigned char>(work_[pendingStart_]);
            }
        }
        // Only part of a sequence has come: read on.
        if (units > 0) return static_cast<std::ptrdiff_t>(2 * units);
    }
}

std::size_t BytesToWideStream::decode(char16_t* const out, const std::size_t room) {
    const char* in = work_.data() + pendingStart_;
    const char* const end = work_.data() + pendingEnd_;
    char16_t* o = out;
    char16_t* const oEnd = out + room;
    if (mode_ == CharEncoding::Utf32) {
        for (; end - in >= 4 && oEnd - o >= 2; in += 4) o = appendUtf16(o, loadLittle<std::uint32_t>(in));
    } else {
        while (in < end && oEnd - o >= 2) {
            // An ASCII run is widened sixteen bytes at a time, up to the byte that ends it.
            const std::size_t ascii = widenLeadingAscii(in, end - in, o, oEnd - o);
            in += ascii;
            o += ascii;
            if (in == end || oEnd - o < 2) break;
            const auto lead = static_cast<unsigned char>(*in);
            const int length = sequenceLength(lead);
            if (length == 1) {
                *o++ = lead;
                ++in;
                continue;
            }
            if (end - in < length) break;  // the rest comes with the next read
            char32_t codePoint = lead & (0x7F >> length);
            for (int i = 1; i < length; ++i) codePoint = codePoint << 6 | (in[i] & 0x3F);
            o = appendUtf16(o, codePoint);
            in += length;
        }
    }
    pendingStart_ = static_cast<std::size_t>(in - work_.data());
    return static_cast<std::size_t>(o - out);
}

std::size_t BytesToWideStream::decodeCodePage(char16_t* const out, const std::size_t room) {
    if (!codePage_) codePage_ = IconvConverter::open(currentACPName(), "UTF-16LE");
    std::string_view input(work_.data() + pendingStart_, pendingEnd_ - pendingStart_);
    std::span<char> output(reinterpret_cast<char*>(out), 2 * room);
    while (!input.empty() && output.size() >= 4) {
        const auto outcome = codePage_ ? codePage_->convert(input, output) : IconvConverter::Outcome::InvalidSequence;
        if (outcome != IconvConverter::Outcome::InvalidSequence) break;
        // A byte that means nothing in the code page stands for its own value.
        storeLittle(output.data(), static_cast<char16_t>(static_cast<unsigned char>(input.front())));
        input.remove_prefix(1);
        output = output.subspan(2);
    }
    pendingStart_ = static_cast<std::size_t>(input.data() - work_.data());
    return (2 * room - output.size()) / 2;
}

// A pipe gives what its writer has sent, and waiting for all 512 bytes could wait as long as the writer keeps it open:
// the guess makes do with what came once it has the few bytes it needs, and a short read is not the end of the data.
PrefetchSource::PrefetchSource(ByteSource& source, std::size_t atLeast) : source_(source), count_(source.read(bytes_)) {
    while (count_ > 0 && static_cast<std::size_t>(count_) < atLeast) {
        const std::ptrdiff_t more = source.read(std::span(bytes_).subspan(static_cast<std::size_t>(count_)));
        if (more <= 0) {
            if (more < 0) count_ = more;
            break;
        }
        count_ += more;
    }
    end_ = count_ > 0 ? static_cast<std::size_t>(count_) : 0;
}

void PrefetchSource::skipByteOrderMark() {
    const std::string_view start(bytes_.data(), end_);
    if (start.starts_with("\xFE\xFF")) {
        next_ = 2;
    } else if (start.starts_with("\xFF\xFE")) {
        next_ = start.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ? 4 : 2;
    } else if (start.starts_with("\xEF\xBB\xBF")) {
        next_ = 3;
    } else if (start.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
        next_ = 4;
    }
}

std::ptrdiff_t PrefetchSource::read(std::span<char> buffer) {
    if (next_ == end_) return source_.read(buffer);
    const std::size_t count = std::min(end_ - next_, buffer.size());
    std::memcpy(buffer.data(), bytes_.data() + next_, count);
    next_ += count;
    return static_cast<std::ptrdiff_t>(count);
}

namespace {

// Whether the bytes look like UTF-16 or UTF-32 text: a byte order mark, or mostly units of one ASCII byte.
bool looksLikeUnicode(std::span<const char> bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        return true;
    }
    // The first few thousand bytes tell as well as all of them.
    bytes = bytes.first(std::min<std::size_t>(bytes.size(), 4096));
    std::size_t units = 0;
    std::size_t narrow = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2, ++units) {
        const auto low = static_cast<unsigned char>(bytes[i]);
        const auto high = static_cast<unsigned char>(bytes[i + 1]);
        if (high == 0 && low != 0 && low < 0x80) ++narrow;
    }
    return units > 0 && 2 * narrow >= units;
}

// Whether the bytes are UTF-8 as far as they go; a NUL ends the test.
bool scansAsUtf8(std::span<const char> bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // ASCII other than NUL is passed over a block at a time, up to the byte that ends it.
        if (i + ByteBlock::kSize <= bytes.size()) {
            const ByteBlock block(bytes.data() + i);
            const std::uint64_t stops = block.beyondAscii() | block.equalTo(0);
            if (stops == 0) {
                i += ByteBlock::kSize;
                continue;
            }
            i += static_cast<std::size_t>(std::countr_zero(stops));
        }
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead == 0) break;
        const int length = sequenceLength(lead);
        for (int k = 1; k < length && i + k < bytes.size(); ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

bool startsWithoutCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool equalsWithoutCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && startsWithoutCase(a, b);
}

bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::optional<std::string_view> declaredEncoding(std::span<const char> bytes) {
    std::string_view head(bytes.data(), std::min<std::size_t>(bytes.size(), 200));
    head = head.substr(0, head.find('\0'));
    const std::size_t found = head.find("encoding");
    if (found == std::string_view::npos) return std::nullopt;
    std::size_t i = found + 8;
    const auto skipBlanks = [&] {
        while (i < head.size() && isBlankByte(head[i])) ++i;
    };
    skipBlanks();
    if (i >= head.size() || head[i] != '=') return std::nullopt;
    ++i;
    skipBlanks();
    if (i >= head.size() || (head[i] != '"' && head[i] != '\'')) return std::nullopt;
    ++i;
    skipBlanks();
    const std::size_t valueEnd = head.find_first_of("\"'", i);
    return head.substr(i, valueEnd == std::string_view::npos ? std::string_view::npos : valueEnd - i);
}

UnitLayout leadingUnitLayout(std::span<const char> bytes) {
    if (bytes.size() < 4) return UnitLayout::Bytes;
    const auto zero = [&bytes](std::size_t i) { return bytes[i] == 0; };
    if (!zero(0) && zero(1)) return zero(2) && zero(3) ? UnitLayout::Utf32Little : UnitLayout::Utf16Little;
    if (zero(0) && !zero(1)) return UnitLayout::Utf16Big;
    if (zero(0) && zero(1) && zero(2) && !zero(3)) return UnitLayout::Utf32Big;
    return UnitLayout::Bytes;
}

std::string guessXMLCharEncodingName(std::span<const char> bytes) {
    if (bytes.size() <= 24) return "System";
    // The first character tells, whatever the text after it holds; the count of narrow units where it cannot.
    const UnitLayout layout = leadingUnitLayout(bytes);
    if (layout == UnitLayout::Utf16Little) return "UTF-16";
    if (layout == UnitLayout::Utf32Little) return "UTF-32";
    if (looksLikeUnicode(bytes)) {
        const bool second = bytes[2] != 0 || bytes[3] != 0;
        const bool first = bytes[0] != 0 || bytes[1] != 0;
        return second && first ? "UTF-16" : "UTF-32";
    }
    if (std::string_view(bytes.data(), bytes.size()).starts_with("\xEF\xBB\xBF")) return "UTF-8";
    const bool utf8 = scansAsUtf8(bytes);
    const char* const provisional = utf8 ? "UTF-8" : "System";
    const auto declared = declaredEncoding(bytes);
    if (!declared) return provisional;
    if (startsWithoutCase(*declared, "utf-8") || startsWithoutCase(*declared, "utf8")) return utf8 ? "UTF-8" : "ERROR";
    return std::string(*declared);
}

CharEncoding guessXMLCharEncoding(std::span<const char> bytes) {
    const std::string name = guessXMLCharEncodingName(bytes);
    const auto is = [&name](std::initializer_list<std::string_view> names) {
        return std::ranges::any_of(names, [&name](std::string_view n) { return equalsWithoutCase(name, n); });
    };
    if (is({"utf-8", "utf8"})) return CharEncoding::Utf8;
    if (is({"utf-16", "utf16"})) return CharEncoding::Utf16;
    if (is({"utf-32", "utf32"})) return CharEncoding::Utf32;
    if (is({"shiftjis", "shift-jis", "sjis"})) return CharEncoding::ShiftJis;
    if (is({"GB2312"})) return CharEncoding::Gb2312;
    if (is({"Big5"})) return CharEncoding::Big5;
    if (is({"GBK"})) return CharEncoding::Gbk;
    if (is({"ERROR"})) return CharEncoding::Contradiction;
    return CharEncoding::CodePage;
}

CharEncoding guessJSONCharEncoding(std::span<const char> bytes) {
    if (bytes.size() <= 3) return CharEncoding::Utf8;
    const std::string_view start(bytes.data(), 2);
    if ((bytes[1] == 0 && bytes[3] == 0) || start == "\xFF\xFE" || start == "\xFE\xFF") return CharEncoding::Utf16;
    return CharEncoding::Utf8;
}

}  // namespace brisvane
