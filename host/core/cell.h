#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace brisvane {

static_assert(std::endian::native == std::endian::little, "cells hold little-endian values");

// The address of a value of its column's type: a double, a 32-bit key or a PackedUtf16String.
// It stays valid until the action that made it is called again.
using Cell = const void*;

inline constexpr std::uint64_t kMissingDoubleBits = 0xFFFFFFFFFFFFFFFF;
// The special missing values of SAS (.A to .Z). Outside the SAS actions it is an ordinary NaN.
inline constexpr std::uint64_t kTaggedMissingDoubleBits = 0xFFF8000000000000;
inline constexpr std::uint32_t kMissingKey = 0xFFFFFFFF;

namespace detail {
inline constexpr std::uint8_t kMissingText = 0x80;
inline constexpr std::uint8_t kEmptyText = 0x81;
}  // namespace detail

inline constexpr Cell kMissingDoubleCell = &kMissingDoubleBits;
inline constexpr Cell kMissingKeyCell = &kMissingKey;
inline constexpr Cell kMissingTextCell = &detail::kMissingText;
inline constexpr Cell kEmptyTextCell = &detail::kEmptyText;

// Numbers need no alignment, so that a cell can point into a file's own bytes.
inline double doubleIn(Cell cell) {
    double value;
    std::memcpy(&value, cell, sizeof value);
    return value;
}

inline std::uint32_t keyIn(Cell cell) {
    std::uint32_t value;
    std::memcpy(&value, cell, sizeof value);
    return value;
}

constexpr double missingDouble() { return std::bit_cast<double>(kMissingDoubleBits); }
constexpr bool isMissingDouble(double value) { return std::bit_cast<std::uint64_t>(value) == kMissingDoubleBits; }

// Writers take the key just below the missing one as missing too.
constexpr bool isMissingKey(std::uint32_t key) { return key >= kMissingKey - 1; }

}  // namespace brisvane
