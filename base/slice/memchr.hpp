// Byte search over a byte slice: the first (`memchr`) or last (`memrchr`)
// position of a byte. Never reads outside the slice, never allocates.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/simd/level.hpp"
#include "base/slice/internal/block16.hpp"
#include "base/slice/internal/memchr_kernels.hpp"
#include "base/slice/slice.hpp"

namespace quon::slice {

// The searches proper: the index, or NOT_FOUND. A plain word travels back in
// a register; the option is built inline at the caller. A text of 16 to 32
// bytes is searched inline, as two overlapping 16-byte blocks folded into
// one mask; a longer one with one call, to the AVX2 kernel when it is in use
// or to the baseline search; a shorter one by the baseline search.
inline constexpr usize NOT_FOUND = ~usize{0};
usize memchr_baseline(u8 x, const u8* p, usize n);
usize memrchr_baseline(u8 x, const u8* p, usize n);

namespace internal {
// Bit i set when p[i] == x, for 16 <= n <= 32.
inline u32 eq_mask_16_to_32(u8 x, const u8* p, usize n) {
    const Block16 needle = Block16::splat(x);
    return Block16::load(p).eq_mask(needle) | Block16::load(p + n - 16).eq_mask(needle) << (n - 16);
}
}  // namespace internal

inline usize memchr_raw(u8 x, const u8* p, usize n) {
    if (n - 16 <= 16) {  // 16 <= n <= 32 (below 16 the difference wraps)
        const u32 m = internal::eq_mask_16_to_32(x, p, n);
        return m != 0 ? static_cast<usize>(__builtin_ctz(m)) : NOT_FOUND;
    }
    if (n > 32 && simd::use_avx2()) [[likely]]
        return internal::memchr_avx2(x, p, n);
    return memchr_baseline(x, p, n);
}
inline usize memrchr_raw(u8 x, const u8* p, usize n) {
    if (n - 16 <= 16) {  // 16 <= n <= 32
        const u32 m = internal::eq_mask_16_to_32(x, p, n);
        return m != 0 ? static_cast<usize>(31 - __builtin_clz(m)) : NOT_FOUND;
    }
    if (n > 32 && simd::use_avx2()) [[likely]]
        return internal::memrchr_avx2(x, p, n);
    return memrchr_baseline(x, p, n);
}

// Index of the first byte equal to `x`, or none.
inline Option<usize> memchr(u8 x, Slice<const u8> text) {
    usize i = memchr_raw(x, text.data(), text.len());
    if (i == NOT_FOUND) return None;
    return Some(i);
}
// Index of the last byte equal to `x`, or none.
inline Option<usize> memrchr(u8 x, Slice<const u8> text) {
    usize i = memrchr_raw(x, text.data(), text.len());
    if (i == NOT_FOUND) return None;
    return Some(i);
}

}  // namespace quon::slice
