#pragma once

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>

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

}  // namespace brisvane
