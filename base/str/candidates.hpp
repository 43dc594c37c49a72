// The candidate filter in front of the Two-Way windows, after Muła's
// "SIMD-friendly algorithms for substring searching" (2016): many window
// starts at once are tested for three bytes of the needle (its first, its
// last, and one between them), and only a start where all three agree is
// worth a window. Skipping the other starts is safe in any state of the
// searcher whose `memory` is empty, since no match can begin there; the
// Two-Way bounds on comparisons are unaffected. Internal to the Two-Way
// searcher.
//
// The byte between is the one nearest the middle that differs from both
// ends, or from one of them when none differs from both: a needle such as
// aaaabaaa then has its odd byte tested, and a run of the repeated byte
// passes no start at all.
//
// Sixteen starts per test on the baseline (`Candidates`), thirty-two with
// AVX2 (`Candidates32`, only for code built for AVX2 and run when
// simd::use_avx2() holds); both give the same answers for the same
// arguments, and leave the same fewer-than-sixteen starts untested.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/internal/block16.hpp"
#if defined(__x86_64__)
#include "base/slice/internal/block32_avx2.hpp"
#endif

namespace quon::text::detail {

// The index of the byte between the ends, as described above, looked for
// among the 64 bytes on either side of the middle; n >= 1.
inline usize filter_middle(const u8* needle, usize n) {
    const usize centre = n / 2;
    const u8 first = needle[0];
    const u8 last = needle[n - 1];
    usize fallback = centre;
    bool have_fallback = false;
    auto consider = [&](usize i) {
        const u8 b = needle[i];
        if (!have_fallback && (b != first || b != last)) {
            fallback = i;
            have_fallback = true;
        }
        return b != first && b != last;
    };
    for (usize d = 0; d <= 64; ++d) {
        const bool below = d <= centre;
        const bool above = d > 0 && centre + d < n;
        if (!below && !above) break;
        if (below && consider(centre - d)) return centre - d;
        if (above && consider(centre + d)) return centre + d;
    }
    return fallback;
}

class Candidates {
public:
    // `needle` is not empty.
    Candidates(const u8* needle, usize n) : Candidates(needle, n, filter_middle(needle, n)) {}

    // The first start in [from, limit) that passes the filter, where every
    // window starting before `limit` ends inside the text; `limit` when none
    // does. Only whole groups of sixteen starts are tested: the rest is left
    // to the caller from the returned position on.
    usize next(const u8* h, usize from, usize limit) const {
        using slice::internal::Block16;
        usize p = from;
        while (p + 16 <= limit) {
            const Block16 a = Block16::load(h + p).eq(first_);
            const Block16 b = Block16::load(h + p + mid_).eq(middle_);
            const Block16 c = Block16::load(h + p + last_).eq(final_);
            const u32 mask = (a & b & c).top_bits();
            if (mask != 0) return p + static_cast<usize>(__builtin_ctz(mask));
            p += 16;
        }
        return p;
    }

    // Tests the starts in [floor, top] downwards, sixteen at a time, and
    // returns a bound b such that no start in [b, top] can match: b = s + 1
    // for the last start s that passes, or, when none of the whole groups
    // passes, the start of the tested part (the fewer than sixteen starts
    // in [floor, b) are left untested). b == floor means nothing is left.
    usize prev(const u8* h, usize floor, usize top) const {
        using slice::internal::Block16;
        usize hi = top + 1;  // starts [hi - 16, hi) are tested next
        while (hi >= floor + 16) {
            const usize q = hi - 16;
            const Block16 a = Block16::load(h + q).eq(first_);
            const Block16 b = Block16::load(h + q + mid_).eq(middle_);
            const Block16 c = Block16::load(h + q + last_).eq(final_);
            const u32 mask = (a & b & c).top_bits();
            if (mask != 0) return q + static_cast<usize>(31 - __builtin_clz(mask)) + 1;
            hi = q;
        }
        return hi;
    }

private:
    Candidates(const u8* needle, usize n, usize mid)
        : mid_(mid),
          last_(n - 1),
          first_(slice::internal::Block16::splat(needle[0])),
          middle_(slice::internal::Block16::splat(needle[mid])),
          final_(slice::internal::Block16::splat(needle[n - 1])) {}

    usize mid_;
    usize last_;
    slice::internal::Block16 first_;
    slice::internal::Block16 middle_;
    slice::internal::Block16 final_;
};

#if defined(__x86_64__)
class Candidates32 {
public:
    // `needle` is not empty.
    QUON_AVX2 Candidates32(const u8* needle, usize n) : Candidates32(needle, n, filter_middle(needle, n)) {}

    // As Candidates::next, 32 starts per test, then one group of 16 when
    // that many are left.
    QUON_AVX2 usize next(const u8* h, usize from, usize limit) const {
        using slice::internal::Block16;
        using slice::internal::Block32;
        usize p = from;
        while (p + 32 <= limit) {
            const u32 mask = (Block32::load(h + p).eq(first_) & Block32::load(h + p + mid_).eq(middle_) &
                              Block32::load(h + p + last_).eq(final_))
                                 .top_bits();
            if (mask != 0) return p + static_cast<usize>(__builtin_ctz(mask));
            p += 32;
        }
        if (p + 16 <= limit) {
            const u32 mask = (Block16::load(h + p).eq(Block16::splat(first_byte_)) &
                              Block16::load(h + p + mid_).eq(Block16::splat(mid_byte_)) &
                              Block16::load(h + p + last_).eq(Block16::splat(last_byte_)))
                                 .top_bits();
            if (mask != 0) return p + static_cast<usize>(__builtin_ctz(mask));
            p += 16;
        }
        return p;
    }

    // As Candidates::prev, 32 starts per test, then one group of 16.
    QUON_AVX2 usize prev(const u8* h, usize floor, usize top) const {
        using slice::internal::Block16;
        using slice::internal::Block32;
        usize hi = top + 1;  // starts [hi - 32, hi) are tested next
        while (hi >= floor + 32) {
            const usize q = hi - 32;
            const u32 mask = (Block32::load(h + q).eq(first_) & Block32::load(h + q + mid_).eq(middle_) &
                              Block32::load(h + q + last_).eq(final_))
                                 .top_bits();
            if (mask != 0) return q + static_cast<usize>(31 - __builtin_clz(mask)) + 1;
            hi = q;
        }
        if (hi >= floor + 16) {
            const usize q = hi - 16;
            const u32 mask = (Block16::load(h + q).eq(Block16::splat(first_byte_)) &
                              Block16::load(h + q + mid_).eq(Block16::splat(mid_byte_)) &
                              Block16::load(h + q + last_).eq(Block16::splat(last_byte_)))
                                 .top_bits();
            if (mask != 0) return q + static_cast<usize>(31 - __builtin_clz(mask)) + 1;
            hi = q;
        }
        return hi;
    }

private:
    QUON_AVX2 Candidates32(const u8* needle, usize n, usize mid)
        : mid_(mid),
          last_(n - 1),
          first_byte_(needle[0]),
          mid_byte_(needle[mid]),
          last_byte_(needle[n - 1]),
          first_(slice::internal::Block32::splat(needle[0])),
          middle_(slice::internal::Block32::splat(needle[mid])),
          final_(slice::internal::Block32::splat(needle[n - 1])) {}

    usize mid_;
    usize last_;
    u8 first_byte_;
    u8 mid_byte_;
    u8 last_byte_;
    slice::internal::Block32 first_;
    slice::internal::Block32 middle_;
    slice::internal::Block32 final_;
};
#endif  // __x86_64__

}  // namespace quon::text::detail
