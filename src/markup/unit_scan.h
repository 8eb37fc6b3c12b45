#pragma once

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace brisvane {

// The first unit from p on that is NUL or one of four ASCII values, eight units at a time. The text must end in a NUL
// with at least seven readable units after it, as the parser's buffer does.
inline const char16_t* findStop(const char16_t* p, char16_t a, char16_t b, char16_t c, char16_t d) {
#ifdef __SSE2__
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    const __m128i vc = _mm_set1_epi16(static_cast<short>(c));
    const __m128i vd = _mm_set1_epi16(static_cast<short>(d));
    const __m128i zero = _mm_setzero_si128();
    for (;; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, va), _mm_cmpeq_epi16(units, vb)),
                                      _mm_or_si128(_mm_cmpeq_epi16(units, vc), _mm_cmpeq_epi16(units, vd))),
                         _mm_cmpeq_epi16(units, zero));
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (bits != 0) return p + std::countr_zero(bits) / 2;
    }
#else
    while (*p != 0 && *p != a && *p != b && *p != c && *p != d) ++p;
    return p;
#endif
}

// The first unit from p on that is a quote, a backslash or a control character such as NUL, CR or LF: where a plain
// JSON string ends, or stops being plain. The same padding rule as findStop's.
inline const char16_t* findStringStop(const char16_t* p) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (;; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i controls = _mm_cmpeq_epi16(_mm_subs_epu16(units, _mm_set1_epi16(0x1F)), zero);
        const __m128i hits = _mm_or_si128(controls, _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('"')),
                                                                 _mm_cmpeq_epi16(units, _mm_set1_epi16('\\'))));
        const auto bits = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (bits != 0) return p + std::countr_zero(bits) / 2;
    }
#else
    while (*p >= 0x20 && *p != '"' && *p != '\\') ++p;
    return p;
#endif
}

// The first unit from p on that is not a digit, a point or a minus sign. The same padding rule as findStop's.
inline const char16_t* passPlainNumber(const char16_t* p) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    for (;; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // From '-' to '9' less the slash: anything below '-' wraps around to a large offset.
        const __m128i offset = _mm_sub_epi16(units, _mm_set1_epi16('-'));
        const __m128i inRange = _mm_cmpeq_epi16(_mm_subs_epu16(offset, _mm_set1_epi16('9' - '-')), zero);
        const __m128i taken = _mm_andnot_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('/')), inRange);
        const auto bits = ~static_cast<unsigned>(_mm_movemask_epi8(taken)) & 0xFFFFu;
        if (bits != 0) return p + std::countr_zero(bits) / 2;
    }
#else
    while ((*p >= '0' && *p <= '9') || *p == '.' || *p == '-') ++p;
    return p;
#endif
}

// Copies a few bytes without a call: most texts of a tree are short.
inline void copyShortBytes(void* to, const void* from, std::size_t bytes) {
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

}  // namespace brisvane
