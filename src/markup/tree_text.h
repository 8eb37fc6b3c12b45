#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "core/cell.h"

namespace brisvane {

// A text of the document tree: its UTF-16 units, a NUL after them, and four bytes in front that give their number.
//
// A reader makes a cell of such a text where it lies, by writing the cell's length prefix into those four bytes. The
// prefix stands right-aligned behind 0xFF fillers, so that the number of units can still be read back: the byte just
// before the units has its top bit set only once the text has become a cell.
namespace tree_text {

constexpr std::size_t kHeaderBytes = 4;

std::size_t cellLength(const char16_t* units);
inline std::size_t length(const char16_t* units) {
    const auto* const header = reinterpret_cast<const std::uint8_t*>(units) - kHeaderBytes;
    if (header[kHeaderBytes - 1] & 0x80) return cellLength(units);
    std::uint32_t count;
    std::memcpy(&count, header, sizeof count);
    return count;
}
inline std::u16string_view view(const char16_t* units) { return {units, length(units)}; }
// The text as a cell; the first call writes the prefix, later ones only find it.
Cell cell(const char16_t* units);
// Copies a few bytes without a call: most texts of a tree are short.
inline void copyBytes(void* to, const void* from, std::size_t bytes) {
    auto* const out = static_cast<char*>(to);
    const auto* const in = static_cast<const char*>(from);
    const auto copy = [out, in]<std::size_t N>(std::size_t offset, std::integral_constant<std::size_t, N>) {
        char word[N];
        std::memcpy(word, in + offset, N);
        std::memcpy(out + offset, word, N);
    };
    if (bytes > 32) {
        std::memcpy(out, in, bytes);
    } else if (bytes >= 16) {
        // Both loads come before the stores: the two pieces may overlap.
        char first[16];
        char last[16];
        std::memcpy(first, in, 16);
        std::memcpy(last, in + bytes - 16, 16);
        std::memcpy(out, first, 16);
        std::memcpy(out + bytes - 16, last, 16);
    } else if (bytes >= 8) {
        copy(bytes - 8, std::integral_constant<std::size_t, 8>{});
        copy(0, std::integral_constant<std::size_t, 8>{});
    } else if (bytes >= 4) {
        copy(bytes - 4, std::integral_constant<std::size_t, 4>{});
        copy(0, std::integral_constant<std::size_t, 4>{});
    } else if (bytes >= 2) {
        copy(0, std::integral_constant<std::size_t, 2>{});
    }
}

// Lays a text out at `memory`, which has room for bytesFor(size); answers its units.
inline char16_t* store(void* memory, std::u16string_view text) {
    const auto count = static_cast<std::uint32_t>(text.size());
    std::memcpy(memory, &count, sizeof count);
    auto* const units = reinterpret_cast<char16_t*>(static_cast<std::uint8_t*>(memory) + kHeaderBytes);
    copyBytes(units, text.data(), 2 * text.size());
    units[text.size()] = 0;
    return units;
}
constexpr std::size_t bytesFor(std::size_t units) { return kHeaderBytes + 2 * units + 2; }

// Constants that are never written to: "1", "0" and the empty text.
const char16_t* one();
const char16_t* zero();
const char16_t* empty();

}  // namespace tree_text
}  // namespace brisvane
