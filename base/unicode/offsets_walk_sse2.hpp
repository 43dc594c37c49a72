// The linear walk of a skip search, 16 offsets per step with SSE2.
//
// Each step widens 16 offsets to 16-bit lanes, forms their running sums
// (three shift-and-add rounds per half), and finds the first lane whose sum
// exceeds what is left of the target. The sums only grow, so reading past
// `last` (still inside the array) cannot move the answer below it; the
// result is clamped to `last`. Where fewer than 16 offsets remain in the
// array the walk finishes one offset at a time.
#pragma once

#include <emmintrin.h>

#include "base/core/types.hpp"
#include "base/unicode/offsets_walk_scalar.hpp"

namespace quon::unicode::detail {

inline usize walk_offsets(const u8* offsets, usize size, usize start, usize last, u32 target) {
    constexpr u32 MAX_STEP_SUM = 16 * 0xFF;
    usize k = start;
    u32 left = target;  // target minus the offsets before k
    const __m128i zero = _mm_setzero_si128();
    while (k < last && k + 16 <= size) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + k));
        __m128i lo = _mm_unpacklo_epi8(bytes, zero);
        __m128i hi = _mm_unpackhi_epi8(bytes, zero);
        lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 2));
        hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 2));
        lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 4));
        hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 4));
        lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 8));
        hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 8));
        const u32 lo_total = static_cast<u32>(_mm_extract_epi16(lo, 7));
        hi = _mm_add_epi16(hi, _mm_set1_epi16(static_cast<short>(lo_total)));
        if (left < MAX_STEP_SUM) {
            // Lane sums are at most 4080, so the signed comparison is exact.
            const __m128i bound = _mm_set1_epi16(static_cast<short>(left));
            const __m128i over = _mm_packs_epi16(_mm_cmpgt_epi16(lo, bound), _mm_cmpgt_epi16(hi, bound));
            const u32 mask = static_cast<u32>(_mm_movemask_epi8(over));
            if (mask != 0) {
                const usize at = k + static_cast<usize>(__builtin_ctz(mask));
                return at < last ? at : last;
            }
        }
        left -= static_cast<u32>(_mm_extract_epi16(hi, 7));
        k += 16;
    }
    if (k >= last) return last;
    return walk_offsets_scalar(offsets, k, last, left);
}

}  // namespace quon::unicode::detail
