#include "jsonxml/reader/xml_file_source.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/byte_block.h"
#include "common/byte_order.h"
#include "common/utf.h"
#include "core/utilities.h"

namespace brisvane {
namespace {

bool inRange(unsigned char byte, unsigned low, unsigned high) { return byte >= low && byte <= high; }

// The length of the well-formed sequence at `in`; 0 when it is invalid, -1 when the bytes end inside it.
int wellFormedLength(const unsigned char* in, std::size_t left) {
    const unsigned char lead = in[0];
    if (lead < 0x80) return 1;
    int length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (inRange(lead, 0xF0, 0xF4)) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= left) return -1;
        const unsigned limitLow = i == 1 ? low : 0x80;
        const unsigned limitHigh = i == 1 ? high : 0xBF;
        if (!inRange(in[i], limitLow, limitHigh)) return 0;
    }
    return length;
}

bool isUtf8Name(const std::string& name) { return name == "UTF-8" || name == "UTF8"; }

// What the bytes say of UTF-8 by the strict rule: whether they hold a well-formed sequence beyond ASCII, and, until
// one is found, whether they hold a byte that cannot stand where it does. A sequence cut by the end of the bytes
// counts as neither.
struct Utf8Evidence {
    bool wellFormed = false;
    bool invalid = false;
};

Utf8Evidence utf8Evidence(std::string_view bytes) {
    Utf8Evidence evidence;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = in + bytes.size();
    // One well-formed sequence is enough to tell UTF-8; a text without one is read to its end.
    while (in < end && !evidence.wellFormed) {
        // Mostly ASCII: 64 bytes at a time.
        if (end - in >= 64) {
            std::uint64_t high = 0;
            for (int i = 0; i < 8; ++i) high |= loadLittle<std::uint64_t>(reinterpret_cast<const char*>(in) + 8 * i);
            if ((high & 0x8080808080808080) == 0) {
                in += 64;
                continue;
            }
        }
        if (end - in >= 16 && ByteBlock(reinterpret_cast<const char*>(in)).beyondAscii() == 0) {
            in += 16;
            continue;
        }
        const int length = wellFormedLength(in, static_cast<std::size_t>(end - in));
        if (length < 0) break;
        if (length == 0) evidence.invalid = true;
        if (length > 1) evidence.wellFormed = true;
        in += std::max(length, 1);
    }
    return evidence;
}

bool startsWithoutCase(std::string_view text, std::string_view prefix) {
    // `prefix` is in capitals.
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
               return std::toupper(static_cast<unsigned char>(t)) == p;
           });
}

}  // namespace

void XMLFileSource::reset() {
    converter_.reset();
    started_ = false;
    endOfFile_ = false;
    discarding_ = false;
    dropped_ = false;
    droppedSaid_ = false;
    encoding_.clear();
    next_ = end_ = 0;
    problem_ = Problem::None;
}

bool XMLFileSource::fill() {
    if (raw_.size() != options_.chunkSize) {
        RawBuffer grown(std::max(options_.chunkSize, end_ - next_));
        if (end_ > next_) std::memcpy(grown.data(), raw_.data() + next_, end_ - next_);
        raw_ = std::move(grown);
    } else if (next_ > 0) {
        std::memmove(raw_.data(), raw_.data() + next_, end_ - next_);
    }
    end_ -= next_;
    next_ = 0;
    const std::size_t wanted = raw_.size() - end_;
    const auto count = file_->readSome({raw_.data() + end_, wanted});
    if (!count) {
        readFailure_ = count.reason();
        problem_ = Problem::ReadFailed;
        return false;
    }
    end_ += *count;
    endOfFile_ = *count == 0 && wanted > 0;
    return true;
}

bool XMLFileSource::start() {
    started_ = true;
    // The guess takes what one read gives, and at least the four bytes that tell the width and order of the units: a
    // pipe's writer may send nothing more for a long time.
    do {
        if (!fill()) return false;
    } while (end_ < kUnitLayoutBytes && !endOfFile_);
    const std::string_view bytes(raw_.data(), end_);
    encoding_ = options_.encoding.toUpper().toStdString();
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        encoding_ = "UTF-8";
        next_ = 3;
    } else if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) {
        encoding_ = "UTF-32LE";
        next_ = 4;
    } else if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
        encoding_ = "UTF-32BE";
        next_ = 4;
    } else if (bytes.starts_with("\xFE\xFF")) {
        encoding_ = "UTF-16BE";
        next_ = 2;
    } else if (bytes.starts_with("\xFF\xFE")) {
        encoding_ = "UTF-16LE";
        next_ = 2;
    } else if (encoding_ == "AUTO") {
        encoding_ = guessedEncoding();
    }
    utf8_ = isUtf8Name(encoding_);
    if (!utf8_) converter_ = IconvConverter::open(encoding_, "UTF-16LE");
    if (utf8_ || converter_) return true;
    problem_ = Problem::BadEncoding;
    return false;
}

// The guess of the shared rule, made sure where the bytes can tell more: units of either width and order without a
// mark, also in a short file; a declaration of UTF-8 over a damaged byte (which the decoder then drops or refuses,
// wherever it lies); a declaration of 16-bit units over 8-bit bytes; short files; and stray high bytes that form no
// sequence at all.
std::string XMLFileSource::guessedEncoding() const {
    const std::string_view bytes(raw_.data(), end_);
    switch (leadingUnitLayout({raw_.data(), end_})) {
        case UnitLayout::Utf16Little:
            return "UTF-16LE";
        case UnitLayout::Utf16Big:
            return "UTF-16BE";
        case UnitLayout::Utf32Little:
            return "UTF-32LE";
        case UnitLayout::Utf32Big:
            return "UTF-32BE";
        case UnitLayout::Bytes:
            break;
    }
    std::string guess = guessXMLCharEncodingName({raw_.data(), end_});
    const auto declared = declaredEncoding({raw_.data(), end_});
    if (declared && (startsWithoutCase(*declared, "UTF-8") || startsWithoutCase(*declared, "UTF8")) &&
        (guess == "UTF-8" || guess == "ERROR")) {
        return "UTF-8";
    }
    const bool narrow = bytes.substr(0, 4).find('\0') == std::string_view::npos;
    const bool wideDeclared = startsWithoutCase(guess, "UTF-16") || startsWithoutCase(guess, "UTF-32") ||
                              startsWithoutCase(guess, "UCS-2") || startsWithoutCase(guess, "UCS-4");
    if (guess == "System" || guess == "UTF-8" || (wideDeclared && narrow)) {
        const Utf8Evidence evidence = utf8Evidence(bytes);
        guess = evidence.wellFormed || !evidence.invalid ? "UTF-8" : "System";
    }
    if (guess == "System") return currentACPName();
    // Without a byte order mark iconv would take these for big-endian; the guess found little-endian.
    if (guess == "UTF-16") return "UTF-16LE";
    if (guess == "UTF-32") return "UTF-32LE";
    return guess;
}

std::ptrdiff_t XMLFileSource::read(std::span<char> buffer) {
    if (!started_ && !start()) return -1;
    for (;;) {
        if (end_ - next_ < 4 && !endOfFile_ && !fill()) return -1;
        if (next_ == end_) return 0;
        const std::ptrdiff_t produced = convert(buffer);
        if (produced != 0) return produced;
        if (endOfFile_) {
            // A sequence that the file cuts short.
            if (!options_.discardInvalid) {
                problem_ = Problem::InvalidByte;
                return -1;
            }
            dropped_ = true;
            next_ = end_;
            return 0;
        }
        // Without room for one more character, nothing can come of reading more.
        if (buffer.size() < 4 || !fill()) return buffer.size() < 4 ? 0 : -1;
    }
}

std::ptrdiff_t XMLFileSource::convert(std::span<char> buffer) {
    bool invalid = false;
    std::size_t bytes = 0;
    if (utf8_) {
        bytes = 2 * decodeUtf8(reinterpret_cast<char16_t*>(buffer.data()), buffer.size() / 2, invalid);
    } else {
        std::string_view input(raw_.data() + next_, end_ - next_);
        std::span<char> output = buffer.first(buffer.size() & ~std::size_t{1});
        for (;;) {
            const auto outcome = converter_->convert(input, output);
            if (outcome != IconvConverter::Outcome::InvalidSequence) break;
            if (!options_.discardInvalid) {
                invalid = true;
                break;
            }
            dropped_ = true;
            input.remove_prefix(1);
        }
        next_ = static_cast<std::size_t>(input.data() - raw_.data());
        bytes = buffer.size() - (buffer.size() & 1) - output.size();
    }
    if (invalid) {
        problem_ = Problem::InvalidByte;
        return -1;
    }
    return static_cast<std::ptrdiff_t>(bytes);
}

// UTF-8 checked as strictly as iconv does; a well-formed sequence cut by the buffer's end waits for more bytes.
std::size_t XMLFileSource::decodeUtf8(char16_t* const out, const std::size_t room, bool& invalid) {
    const auto* in = reinterpret_cast<const unsigned char*>(raw_.data() + next_);
    const auto* const end = reinterpret_cast<const unsigned char*>(raw_.data() + end_);
    char16_t* o = out;
    char16_t* const oEnd = out + room;
    while (in < end && o < oEnd) {
        // An ASCII run is widened sixteen bytes at a time, up to the byte that ends it.
        const std::size_t ascii = widenLeadingAscii(reinterpret_cast<const char*>(in), end - in, o, oEnd - o);
        in += ascii;
        o += ascii;
        if (in == end || o == oEnd) break;
        if (*in < 0x80) {
            *o++ = *in++;
            continue;
        }
        const int length = wellFormedLength(in, static_cast<std::size_t>(end - in));
        if (length < 0 || (length == 4 && oEnd - o < 2)) break;
        if (length == 0) {
            if (!options_.discardInvalid) {
                invalid = true;
                break;
            }
            dropped_ = true;
            ++in;
            continue;
        }
        char32_t codePoint = in[0] & (0x7F >> length);
        for (int i = 1; i < length; ++i) codePoint = codePoint << 6 | (in[i] & 0x3F);
        o = appendUtf16(o, codePoint);
        in += length;
    }
    next_ = static_cast<std::size_t>(reinterpret_cast<const char*>(in) - raw_.data());
    return static_cast<std::size_t>(o - out);
}

}  // namespace brisvane
