#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/byte_order.h"

// The records of a SAS transport file, version 5: 80-byte records of single-byte texts, a library header, then
// members, each a header, its variables' descriptors and its observations. Numbers are IBM hexadecimal floating
// point, big-endian.
namespace brisvane::xpt {

inline constexpr std::size_t kRecord = 80;
inline constexpr std::size_t kNamestrSize = 140;
inline constexpr std::size_t kNumberSize = 8;
inline constexpr char kVersion[] = "6.06";
inline constexpr char kSystem[] = "win10";

// `stamp` is the time of writing as "ddMMMyy:hh:mm:ss". Three records.
std::string libraryHeader(std::string_view stamp);
// Four records. Texts longer than their fields are cut.
std::string memberHeader(std::string_view name, std::string_view label, std::string_view stamp);
// One record.
std::string namestrHeader(int variables);
std::string obsHeader();

struct Namestr {
    bool isText = false;
    int length = 0;
    int number = 0;  // from 1
    std::string_view name;
    std::string_view label;
    std::string_view format;
    int formatLength = 0;
    int formatDecimals = 0;
    int justification = 0;  // 0 left, 1 right
    int position = 0;       // of the value in the observation
};

// 140 bytes.
std::string namestr(const Namestr& variable);

// Blanks that fill the last record of a run of so many bytes.
inline std::size_t paddingAfter(std::uint64_t bytes) { return (kRecord - bytes % kRecord) % kRecord; }

// The missing value ".".
inline void putMissing(char* out) {
    std::memset(out, 0, kNumberSize);
    out[0] = '.';
}

// The value as 8 IBM bytes; false, and nothing written, when its exponent does not fit IBM's range.
// Zeros, infinities and NaNs give eight zero bytes.
[[nodiscard]] inline bool putIbmDouble(char* out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
    if (exponent == 0 || exponent == 0x7FF) {
        std::memset(out, 0, kNumberSize);
        return true;
    }
    // IBM's exponent is of 16, IEEE's of 2: the remainder becomes a shift of the fraction, which is exact.
    const int power = exponent - 1023;
    const int quotient = power >= 0 ? power / 4 : -((-power + 3) / 4);
    const int ibmExponent = quotient + 65;
    if (ibmExponent < 0 || ibmExponent > 127) return false;
    const std::uint64_t mantissa = (std::uint64_t{1} << 52) | (bits & ((std::uint64_t{1} << 52) - 1));
    const std::uint64_t fraction = mantissa << (power - 4 * quotient);
    storeBig(out, fraction);  // 56 bits below the byte that carries the sign and the exponent
    out[0] = static_cast<char>(((bits >> 63) << 7) | static_cast<unsigned>(ibmExponent));
    return true;
}

}  // namespace brisvane::xpt
