/*
 * Loads and stores numbers in little or big byte order, copying bytes so that the address need not
 * be aligned.
 */
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

// Numbers of a fixed byte order at any address.
namespace brisvane {

// The little-endian functions copy the machine's own bytes unchanged, which is right only under
// this condition.
static_assert(std::endian::native == std::endian::little);

template <class T>
concept Number = std::is_arithmetic_v<T>;

// The 32-bit value 0x01020304 becomes 0x04030201.
template <Number T>
T byteSwapped(T value) {
    auto bytes = std::bit_cast<std::array<char, sizeof(T)>>(value);
    std::ranges::reverse(bytes);
    return std::bit_cast<T>(bytes);
}

template <Number T>
T loadLittle(const void* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <Number T>
T loadBig(const void* bytes) {
    // The bytes 01 02 load as 0x0201 and are swapped to 0x0102.
    return byteSwapped(loadLittle<T>(bytes));
}

// The type of `value` decides how many bytes are written, so it must match the field's width.
template <Number T>
void storeLittle(void* bytes, T value) {
    std::memcpy(bytes, &value, sizeof value);
}

template <Number T>
void storeBig(void* bytes, T value) {
    storeLittle(bytes, byteSwapped(value));
}

}  // namespace brisvane
