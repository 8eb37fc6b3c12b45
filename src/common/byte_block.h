#pragma once

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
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
    std::uint64_t beyondAscii() const { return topBits(bytes_); }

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

// Widens the ASCII bytes at the start of `in` to units at `out`, a block at a time while both have a whole block
// left; answers their number. The units after those may have been written over, up to the end of the last block.
inline std::size_t widenLeadingAscii(const char* in, std::size_t size, char16_t* out, std::size_t room) {
    const std::size_t blocks = std::min(size, room) & ~(ByteBlock::kSize - 1);
    for (std::size_t done = 0; done < blocks; done += ByteBlock::kSize) {
        const ByteBlock block(in + done);
        block.widenTo(out + done);
        if (const std::uint64_t beyond = block.beyondAscii(); beyond != 0) {
            return done + static_cast<std::size_t>(std::countr_zero(beyond));
        }
    }
    return blocks;
}

}  // namespace brisvane
