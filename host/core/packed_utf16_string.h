#pragma once

#include <QString>

#include <cstddef>
#include <string_view>

#include "core/cell.h"

namespace brisvane {

class RowBuffer;

// A view of a text cell: a length prefix, then UTF-16 units without a terminator.
//
// The prefix is the number of units plus one (0: missing) in groups of 7 bits, low group first; its last byte has
// bit 7 set. The units always stand at an even address, wherever that puts the prefix, so they can be read in place.
class PackedUtf16String {
public:
    static constexpr std::size_t kMaxPrefixBytes = 4;
    static constexpr std::size_t kMaxUnits = (std::size_t{127} << 21) - 2;

    explicit PackedUtf16String(Cell cell) {
        const auto* byte = static_cast<const std::uint8_t*>(cell);
        int shift = 0;
        for (; *byte < kLastByte; ++byte, shift += 7) lengthValue_ |= std::size_t{*byte} << shift;
        lengthValue_ |= std::size_t{*byte & 0x7Fu} << shift;
        units_ = byte + 1;
    }

    bool isMissing() const { return lengthValue_ == 0; }

    // Empty for the missing text.
    std::u16string_view units() const {
        if (lengthValue_ <= 1) return {};
        return {static_cast<const char16_t*>(units_), lengthValue_ - 1};
    }

    // Makes a cell of units where they lie, by writing the prefix over the bytes in front of them.
    // Throws std::length_error above kMaxUnits.
    static Cell seal(char16_t* units, std::size_t count) {
        if (count + 1 > kLargestLastGroup) return sealLong(units, count);
        auto* prefix = reinterpret_cast<std::uint8_t*>(units) - 1;
        *prefix = static_cast<std::uint8_t>((count + 1) | kLastByte);
        return prefix;
    }

    static constexpr std::size_t prefixBytes(std::size_t count) {
        std::size_t bytes = 1;
        for (std::size_t rest = count + 1; rest > kLargestLastGroup; rest >>= 7) ++bytes;
        return bytes;
    }

private:
    static constexpr std::uint8_t kLastByte = 0x80;
    static constexpr std::size_t kLargestLastGroup = 126;  // a last byte is never 0xFF

    static Cell sealLong(char16_t* units, std::size_t count);

    const void* units_;
    std::size_t lengthValue_ = 0;
};

// The memory that a text cell of so many units takes, with the byte that may be needed to align them.
constexpr std::size_t memConsumptionInByte(std::size_t units) {
    return (PackedUtf16String::prefixBytes(units) + 1) / 2 * 2 + 2 * units;
}

// Copies a text into `memConsumptionInByte` bytes at an even address. A null view gives the empty text.
Cell bytesFromQString(void* memory, QStringView text);
Cell bytesFromQString(RowBuffer& buffer, QStringView text);

// The missing text gives a null string.
QString qStringFromBytes(Cell cell);

}  // namespace brisvane
