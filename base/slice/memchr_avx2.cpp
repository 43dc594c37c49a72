// The byte searches in 32-byte blocks at 32-byte-aligned addresses: four
// blocks per step while at least 128 bytes remain, then one block per step.
// As in the baseline search, a step that finds the byte names its position
// from the comparisons already made, and the unaligned head and tail are one
// unaligned block each, overlapping bytes known not to match.
#include "base/simd/level.hpp"

#if defined(__x86_64__)

#include "base/slice/internal/block32_avx2.hpp"
#include "base/slice/internal/memchr_kernels.hpp"
#include "base/slice/memchr.hpp"

namespace quon::slice::internal {
namespace {

inline usize first_bit(u32 mask) { return static_cast<usize>(__builtin_ctz(mask)); }
inline usize last_bit(u32 mask) { return static_cast<usize>(31 - __builtin_clz(mask)); }
inline usize first_bit64(u64 mask) { return static_cast<usize>(__builtin_ctzll(mask)); }
inline usize last_bit64(u64 mask) { return static_cast<usize>(63 - __builtin_clzll(mask)); }

QUON_AVX2 inline u64 mask64(Block32 a, Block32 b) { return u64{a.top_bits()} | u64{b.top_bits()} << 32; }

inline usize misalignment(const u8* p) { return reinterpret_cast<usize>(p) & 31; }

}  // namespace

QUON_AVX2 usize memchr_avx2(u8 x, const u8* p, usize n) {
    const Block32 needle = Block32::splat(x);
    if (u32 m = Block32::load(p).eq_mask(needle)) return first_bit(m);

    usize offset = 32 - misalignment(p);  // first aligned block past the head
    while (offset + 128 <= n) {
        const u8* q = p + offset;
        const Block32 a = Block32::load_aligned(q).eq(needle);
        const Block32 b = Block32::load_aligned(q + 32).eq(needle);
        const Block32 c = Block32::load_aligned(q + 64).eq(needle);
        const Block32 d = Block32::load_aligned(q + 96).eq(needle);
        if (((a | b) | (c | d)).top_bits() != 0) {
            if (const u64 m = mask64(a, b)) return offset + first_bit64(m);
            return offset + 64 + first_bit64(mask64(c, d));
        }
        offset += 128;
    }
    while (offset + 32 <= n) {
        if (u32 m = Block32::load_aligned(p + offset).eq_mask(needle)) return offset + first_bit(m);
        offset += 32;
    }
    if (offset < n) {
        if (u32 m = Block32::load(p + n - 32).eq_mask(needle)) return n - 32 + first_bit(m);
    }
    return NOT_FOUND;
}

QUON_AVX2 usize memrchr_avx2(u8 x, const u8* p, usize n) {
    const Block32 needle = Block32::splat(x);
    if (u32 m = Block32::load(p + n - 32).eq_mask(needle)) return n - 32 + last_bit(m);

    usize end = n - misalignment(p + n);  // end of the last aligned block before the tail
    while (end >= 128) {
        const u8* q = p + end - 128;
        const Block32 a = Block32::load_aligned(q).eq(needle);
        const Block32 b = Block32::load_aligned(q + 32).eq(needle);
        const Block32 c = Block32::load_aligned(q + 64).eq(needle);
        const Block32 d = Block32::load_aligned(q + 96).eq(needle);
        if (((a | b) | (c | d)).top_bits() != 0) {
            if (const u64 m = mask64(c, d)) return end - 64 + last_bit64(m);
            return end - 128 + last_bit64(mask64(a, b));
        }
        end -= 128;
    }
    while (end >= 32) {
        if (u32 m = Block32::load_aligned(p + end - 32).eq_mask(needle)) return end - 32 + last_bit(m);
        end -= 32;
    }
    if (end > 0) {
        if (u32 m = Block32::load(p).eq_mask(needle)) return last_bit(m);
    }
    return NOT_FOUND;
}

}  // namespace quon::slice::internal

#endif  // __x86_64__
