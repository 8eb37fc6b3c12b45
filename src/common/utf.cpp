/*
 * Converts between UTF-8 and UTF-16 with fast paths for runs of ASCII and a path of single code
 * points for the rest. The decoder is reached only when a text has a byte outside ASCII, and
 * starts again from its beginning. In the other direction, the length function must count exactly
 * what the writer puts out.
 */
#include "common/utf.h"

#include <bit>
#include <cstring>

namespace brisvane {
namespace {

constexpr std::size_t kUnitsInWord = 4;

// The mask covers all bits above the low seven of each unit, so one test shows that four units are
// below 0x80.
bool startsWithAsciiWord(std::u16string_view units) {
    return units.size() >= kUnitsInWord && (loadLittle<std::uint64_t>(units.data()) & 0xFF80FF80FF80FF80) == 0;
}

// Eight units at a time, where a text is long enough.
using Block = std::uint16_t __attribute__((vector_size(16)));
constexpr std::size_t kUnitsInBlock = sizeof(Block) / sizeof(char16_t);

bool startsWithAsciiBlock(std::u16string_view units) {
    return units.size() >= kUnitsInBlock &&
           ((loadLittle<std::uint64_t>(units.data()) | loadLittle<std::uint64_t>(units.data() + kUnitsInWord)) &
            0xFF80FF80FF80FF80) == 0;
}

void narrowBlock(const char16_t* units, char* out) {
    // The whole block is loaded before anything is stored, which lets the output share memory with
    // the units it is catching up on.
    Block block;
    std::memcpy(&block, units, sizeof block);
    using Bytes = unsigned char __attribute__((vector_size(kUnitsInBlock)));
    const auto bytes = __builtin_convertvector(block, Bytes);
    std::memcpy(out, &bytes, sizeof bytes);
}

// The low bytes of four units.
std::uint32_t narrowWord(const char16_t* units) {
    auto word = loadLittle<std::uint64_t>(units);
    // With "ABCD", 0x0044004300420041 becomes 0x0000444300004241 here, and the last shift joins
    // the halves to 0x44434241. The high byte of each unit must be 0.
    word = (word | word >> 8) & 0x0000FFFF0000FFFF;
    return static_cast<std::uint32_t>(word | word >> 16);
}

}  // namespace

char16_t* detail::decodeUtf8(std::string_view bytes, char16_t* units, bool& badByte) {
    while (!bytes.empty()) {
        // Most texts are mostly ASCII: eight such bytes at a time.
        if (bytes.size() >= 8 && (widenWord<std::uint64_t>(bytes.data(), units) & 0x8080808080808080) == 0) {
            // The eight units are written before the test. When it fails they are simply
            // overwritten, and they fit because no sequence gives more units than it has bytes.
            units += 8;
            bytes.remove_prefix(8);
            continue;
        }
        const auto lead = static_cast<unsigned char>(bytes.front());
        if (lead < 0x80) {
            *units++ = lead;
            bytes.remove_prefix(1);
            continue;
        }
        // The leading one bits give the length: 0xC3 has two, a stray continuation byte such as
        // 0x80 has one, and 0xFF has eight.
        const std::size_t length = std::countl_one(lead);
        if (length < 2 || length > 4 || length > bytes.size()) {
            badByte |= length > 0;
            *units++ = lead;
            bytes.remove_prefix(1);
            continue;
        }
        // The shift leaves the payload bits of the lead byte. For C3 A9 that is 3, and 3 << 6 |
        // 0x29 gives 0xE9.
        char32_t codePoint = lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) codePoint = codePoint << 6 | (bytes[i] & 0x3F);
        units = appendUtf16(units, codePoint);
        bytes.remove_prefix(length);
    }
    return units;
}

char* utf16ToUtf8(char* out, std::u16string_view units) {
    while (!units.empty()) {
        if (startsWithAsciiBlock(units)) {
            narrowBlock(units.data(), out);
            out += kUnitsInBlock;
            units.remove_prefix(kUnitsInBlock);
        } else if (startsWithAsciiWord(units)) {
            storeLittle(out, narrowWord(units.data()));
            out += kUnitsInWord;
            units.remove_prefix(kUnitsInWord);
        } else {
            out = appendUtf8(out, takeCodePoint(units));
        }
    }
    *out = '\0';
    return out;
}

std::size_t utf8LengthOfUtf16(std::u16string_view units) {
    std::size_t length = 0;
    while (!units.empty()) {
        if (startsWithAsciiWord(units)) {
            length += kUnitsInWord;
            units.remove_prefix(kUnitsInWord);
        } else {
            const char32_t codePoint = takeCodePoint(units);
            // These limits must match those in appendUtf8. A lone surrogate falls under 0x10000
            // and counts three.
            length += codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
        }
    }
    return length;
}

}  // namespace brisvane
