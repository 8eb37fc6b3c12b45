#pragma once

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brisvane {

// Sixteen bytes that are tested at once, in the vector registers of any processor that GCC or Clang know.
// A test answers with a bit for each byte, the first byte's lowest.
class ByteBlock {
public:
    static constexpr std::size_t kSize = 16;

    explicit ByteBlock(const char* bytes) { std::memcpy(&bytes_, bytes, kSize); }

    std::uint64_t equalTo(char value) const { return topBits(bytes_ == static_cast<unsigned char>(value)); }
    std::uint64_t controlOrBeyondAscii() const { return topBits(reinterpret_cast<SignedBytes>(bytes_) < ' '); }

    // Writes each byte as one unit.
    void widenTo(char16_t* units) const {
        const auto wide = __builtin_convertvector(bytes_, Units);
        // In halves, which stay in registers.
        const auto low = __builtin_shufflevector(wide, wide, 0, 1, 2, 3, 4, 5, 6, 7);
        const auto high = __builtin_shufflevector(wide, wide, 8, 9, 10, 11, 12, 13, 14, 15);
        std::memcpy(units, &low, sizeof low);
        std::memcpy(units + kSize / 2, &high, sizeof high);
    }

private:
    using Bytes = unsigned char __attribute__((vector_size(kSize)));
    using SignedBytes = signed char __attribute__((vector_size(kSize)));
    using Units = unsigned short __attribute__((vector_size(2 * kSize)));

    static unsigned topBits(auto vector) {
#ifdef __SSE2__
        return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(vector)));
#else
        unsigned bits = 0;
        for (std::size_t i = 0; i < kSize; ++i) bits |= (vector[i] & 0x80 ? 1U : 0U) << i;
        return bits;
#endif
    }

    Bytes bytes_;
};

}  // namespace brisvane
