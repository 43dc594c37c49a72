// The candidate filter with 32 window starts per test; see candidates.hpp.
// A group of fewer than 32 starts that still holds 16 is tested with the
// 128-bit form of the same instructions, so the part left to the caller is
// the same as on the baseline: fewer than sixteen starts.
#include "base/simd/level.hpp"

#if defined(__x86_64__)

#include "base/slice/internal/block32_avx2.hpp"
#include "base/str/candidates.hpp"

namespace quon::text::detail {

using slice::internal::Block16;
using slice::internal::Block32;

QUON_AVX2 usize candidates_next_avx2(const FilterBytes& f, const u8* h, usize from, usize limit) {
    const Block32 first = Block32::splat(f.first_byte);
    const Block32 middle = Block32::splat(f.mid_byte);
    const Block32 last = Block32::splat(f.last_byte);
    const u8* const m = h + f.mid;
    const u8* const l = h + f.last;
    usize p = from;
    while (p + 32 <= limit) {
        const Block32 a = Block32::load(h + p).eq(first);
        const Block32 b = Block32::load(m + p).eq(middle);
        const Block32 c = Block32::load(l + p).eq(last);
        const u32 mask = (a & b & c).top_bits();
        if (mask != 0) return p + static_cast<usize>(__builtin_ctz(mask));
        p += 32;
    }
    if (p + 16 <= limit) {
        const Block16 a = Block16::load(h + p).eq(Block16::splat(f.first_byte));
        const Block16 b = Block16::load(m + p).eq(Block16::splat(f.mid_byte));
        const Block16 c = Block16::load(l + p).eq(Block16::splat(f.last_byte));
        const u32 mask = (a & b & c).top_bits();
        if (mask != 0) return p + static_cast<usize>(__builtin_ctz(mask));
        p += 16;
    }
    return p;
}

QUON_AVX2 usize candidates_prev_avx2(const FilterBytes& f, const u8* h, usize floor, usize top) {
    const Block32 first = Block32::splat(f.first_byte);
    const Block32 middle = Block32::splat(f.mid_byte);
    const Block32 last = Block32::splat(f.last_byte);
    const u8* const m = h + f.mid;
    const u8* const l = h + f.last;
    usize hi = top + 1;  // starts [hi - 32, hi) are tested next
    while (hi >= floor + 32) {
        const usize q = hi - 32;
        const Block32 a = Block32::load(h + q).eq(first);
        const Block32 b = Block32::load(m + q).eq(middle);
        const Block32 c = Block32::load(l + q).eq(last);
        const u32 mask = (a & b & c).top_bits();
        if (mask != 0) return q + static_cast<usize>(31 - __builtin_clz(mask)) + 1;
        hi = q;
    }
    if (hi >= floor + 16) {
        const usize q = hi - 16;
        const Block16 a = Block16::load(h + q).eq(Block16::splat(f.first_byte));
        const Block16 b = Block16::load(m + q).eq(Block16::splat(f.mid_byte));
        const Block16 c = Block16::load(l + q).eq(Block16::splat(f.last_byte));
        const u32 mask = (a & b & c).top_bits();
        if (mask != 0) return q + static_cast<usize>(31 - __builtin_clz(mask)) + 1;
        hi = q;
    }
    return hi;
}

}  // namespace quon::text::detail

#endif  // __x86_64__
