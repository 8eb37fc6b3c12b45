#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/cell.h"
#include "markup/unit_scan.h"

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
// The same in a single store for the most common text, one of at most 125 units that is no cell yet, whose prefix is
// one byte; null for any other, which cell() takes.
inline Cell shortCell(const char16_t* units) {
    constexpr std::uint32_t kLongest = 125;
    auto* const header = reinterpret_cast<std::uint8_t*>(const_cast<char16_t*>(units)) - kHeaderBytes;
    std::uint32_t count;
    std::memcpy(&count, header, sizeof count);
    if (count > kLongest || (header[kHeaderBytes - 1] & 0x80) != 0) return nullptr;
    const std::uint8_t sealed[kHeaderBytes] = {0xFF, 0xFF, 0xFF, static_cast<std::uint8_t>(0x80 | (count + 1))};
    std::memcpy(header, sealed, sizeof sealed);
    return header + kHeaderBytes - 1;
}
// Lays a text out at `memory`, which has room for bytesFor(size); answers its units.
inline char16_t* store(void* memory, std::u16string_view text) {
    const auto count = static_cast<std::uint32_t>(text.size());
    std::memcpy(memory, &count, sizeof count);
    auto* const units = reinterpret_cast<char16_t*>(static_cast<std::uint8_t*>(memory) + kHeaderBytes);
    copyShortBytes(units, text.data(), 2 * text.size());
    units[text.size()] = 0;
    return units;
}
constexpr std::size_t bytesFor(std::size_t units) { return kHeaderBytes + 2 * units + 2; }
// The same where the 32 bytes from the text's first unit may be read, and the 32 from `memory` + kHeaderBytes on
// written, and the two do not overlap: a short text is then copied in one move of that size, whatever its length.
constexpr std::size_t kPaddedCopyBytes = 32;
inline char16_t* storePadded(void* memory, std::u16string_view text) {
    if (2 * text.size() > kPaddedCopyBytes) return store(memory, text);
    const auto count = static_cast<std::uint32_t>(text.size());
    std::memcpy(memory, &count, sizeof count);
    auto* const units = reinterpret_cast<char16_t*>(static_cast<std::uint8_t*>(memory) + kHeaderBytes);
    std::memcpy(units, text.data(), kPaddedCopyBytes);
    units[text.size()] = 0;
    return units;
}

// Constants that are never written to: "1", "0" and the empty text.
const char16_t* one();
const char16_t* zero();
const char16_t* empty();

}  // namespace tree_text
}  // namespace brisvane
