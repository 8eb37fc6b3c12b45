#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/byte_order.h"
#include "core/packed_utf16_string.h"

namespace brisvane {
namespace detail {

// Widens the bytes of one word, and gives the word back.
template <class Word>
Word widenWord(const char* bytes, char16_t* units) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    using Units = unsigned short __attribute__((vector_size(32)));
    using Words = std::uint64_t __attribute__((vector_size(16)));
    const auto word = loadLittle<Word>(bytes);
    const auto wide = __builtin_convertvector(reinterpret_cast<Bytes>(Words{word, 0}), Units);
    std::memcpy(units, &wide, 2 * sizeof word);
    return word;
}

// Widens sixteen bytes, and gives back their two words ored.
inline std::uint64_t widenBlock(const char* bytes, char16_t* units) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    using Units = unsigned short __attribute__((vector_size(32)));
    Bytes block;
    std::memcpy(&block, bytes, sizeof block);
    const auto wide = __builtin_convertvector(block, Units);
    std::memcpy(units, &wide, sizeof wide);
    return loadLittle<std::uint64_t>(bytes) | loadLittle<std::uint64_t>(bytes + 8);
}

char16_t* decodeUtf8(std::string_view bytes, char16_t* units, bool& badByte);

}  // namespace detail

// Writes each byte as one unit, and says whether they all were ASCII.
inline bool latin1ToUtf16(std::string_view bytes, char16_t* units) {
    const char* const in = bytes.data();
    const std::size_t size = bytes.size();
    std::uint64_t seen = 0;
    // The last piece overlaps the one before it, so short texts need no loop over single bytes.
    if (size >= 16) {
        for (std::size_t i = 0; i + 16 < size; i += 16) seen |= detail::widenBlock(in + i, units + i);
        seen |= detail::widenBlock(in + size - 16, units + size - 16);
    } else if (size >= 8) {
        seen = detail::widenWord<std::uint64_t>(in, units);
        seen |= detail::widenWord<std::uint64_t>(in + size - 8, units + size - 8);
    } else if (size >= 4) {
        seen = detail::widenWord<std::uint32_t>(in, units);
        seen |= detail::widenWord<std::uint32_t>(in + size - 4, units + size - 4);
    } else if (size > 0) {
        for (const std::size_t i : {std::size_t{0}, size / 2, size - 1}) {
            units[i] = static_cast<unsigned char>(in[i]);
            seen |= units[i];
        }
    }
    return (seen & 0x8080808080808080) == 0;
}

// Writes at most one unit for each byte and returns their end. A byte that cannot begin a sequence, or begins one
// that the text cuts short, stands for its own value and sets `badByte`. Continuation bytes are not checked.
inline char16_t* utf8ToUtf16(std::string_view bytes, char16_t* units, bool& badByte) {
    return latin1ToUtf16(bytes, units) ? units + bytes.size() : detail::decodeUtf8(bytes, units, badByte);
}

// The same as a cell, without trailing NULs. `units` comes from reserveUnits. `badByte` is cleared first.
inline Cell utf8ToPackedUtf16(std::string_view bytes, char16_t* units, bool& badByte) {
    while (!bytes.empty() && bytes.back() == '\0') bytes.remove_suffix(1);
    badByte = false;
    return PackedUtf16String::seal(units, utf8ToUtf16(bytes, units, badByte) - units);
}

// Writes at most three bytes for each unit, then a NUL, whose address it returns. A lone surrogate takes three bytes.
// `out` may lie in front of the units in the same block, as long as it does not catch up with them.
char* utf16ToUtf8(char* out, std::u16string_view units);

// What utf16ToUtf8 writes, without the NUL.
std::size_t utf8LengthOfUtf16(std::u16string_view units);

constexpr bool isHighSurrogate(char32_t unit) { return (unit & ~char32_t{0x3FF}) == 0xD800; }
constexpr bool isLowSurrogate(char32_t unit) { return (unit & ~char32_t{0x3FF}) == 0xDC00; }

// Takes one code point off a text that is not empty. A lone surrogate stands for itself.
constexpr char32_t takeCodePoint(std::u16string_view& units) {
    const char32_t first = units.front();
    units.remove_prefix(1);
    if (!isHighSurrogate(first) || units.empty() || !isLowSurrogate(units.front())) return first;
    const char32_t second = units.front();
    units.remove_prefix(1);
    return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
}

// These write one code point and return the end of what they wrote.
inline char16_t* appendUtf16(char16_t* out, char32_t codePoint) {
    if (codePoint >= 0x10000) {
        *out++ = static_cast<char16_t>(0xD7C0 + (codePoint >> 10));
        codePoint = 0xDC00 | (codePoint & 0x3FF);
    }
    *out++ = static_cast<char16_t>(codePoint);
    return out;
}

inline char* appendUtf8(char* out, char32_t codePoint) {
    const auto put = [&out](char32_t byte) { *out++ = static_cast<char>(byte); };
    const auto putContinuation = [&](int shift) { put(0x80 | ((codePoint >> shift) & 0x3F)); };
    if (codePoint < 0x80) {
        put(codePoint);
        return out;
    }
    if (codePoint < 0x800) {
        put(0xC0 | (codePoint >> 6));
    } else if (codePoint < 0x10000) {
        put(0xE0 | (codePoint >> 12));
        putContinuation(6);
    } else {
        put(0xF0 | (codePoint >> 18));
        putContinuation(12);
        putContinuation(6);
    }
    putContinuation(0);
    return out;
}

}  // namespace brisvane
