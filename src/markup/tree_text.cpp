#include "markup/tree_text.h"

#include <cstring>

#include "core/packed_utf16_string.h"

namespace brisvane::tree_text {
namespace {

constexpr std::uint8_t kFiller = 0xFF;

struct Constant {
    std::uint8_t header[kHeaderBytes];
    char16_t units[2];
};

// Made cells already, with a prefix of one byte: the number of units + 1, and the top bit.
alignas(8) constexpr Constant kOne{{kFiller, kFiller, kFiller, 0x82}, {u'1', 0}};
alignas(8) constexpr Constant kZero{{kFiller, kFiller, kFiller, 0x82}, {u'0', 0}};
alignas(8) constexpr Constant kEmpty{{kFiller, kFiller, kFiller, 0x81}, {0, 0}};

const std::uint8_t* headerOf(const char16_t* units) {
    return reinterpret_cast<const std::uint8_t*>(units) - kHeaderBytes;
}

bool isCell(const std::uint8_t* header) { return (header[kHeaderBytes - 1] & 0x80) != 0; }

// The first byte of a prefix that ends the header.
std::size_t prefixStart(const std::uint8_t* header) {
    std::size_t start = kHeaderBytes - 1;
    while (start > 0 && (header[start - 1] & 0x80) == 0) --start;
    return start;
}

}  // namespace

std::size_t cellLength(const char16_t* units) {
    const std::uint8_t* const header = headerOf(units);
    std::size_t value = 0;
    int shift = 0;
    for (std::size_t i = prefixStart(header); i < kHeaderBytes; ++i, shift += 7) {
        value |= std::size_t{header[i] & 0x7Fu} << shift;
    }
    return value - 1;
}

Cell cell(const char16_t* units) {
    const std::uint8_t* const header = headerOf(units);
    if (isCell(header)) return header + prefixStart(header);
    const std::size_t count = length(units);
    auto* const writable = const_cast<std::uint8_t*>(header);
    std::memset(writable, kFiller, kHeaderBytes);
    return PackedUtf16String::seal(const_cast<char16_t*>(units), count);
}

const char16_t* one() { return kOne.units; }
const char16_t* zero() { return kZero.units; }
const char16_t* empty() { return kEmpty.units; }

}  // namespace brisvane::tree_text
