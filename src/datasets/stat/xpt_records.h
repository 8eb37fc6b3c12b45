#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
void putMissing(char* out);

// The value as 8 IBM bytes; false, and nothing written, when its exponent does not fit IBM's range.
// Zeros, infinities and NaNs give eight zero bytes.
[[nodiscard]] bool putIbmDouble(char* out, double value);

}  // namespace brisvane::xpt
