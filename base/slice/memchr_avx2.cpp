// The byte searches in 32-byte blocks, from the front (backwards: from the
// end) of the text: first 64 bytes as one exact 64-bit mask, at one
// well-predicted branch whatever the distance to a hit, which is where most
// searches of a splitting loop end; then 128 bytes per step, four blocks
// folded into one mask extraction that decides whether the exact masks are
// needed; the steps beyond the first 192 bytes start at a 32-byte-aligned
// address. Up to 256 bytes the steps are laid out in full, and the last
// step ends at the end of the text (starts at its start). Blocks overlap
// bytes already known not to match, which is why the overlap never changes
// the answer; and as in the baseline search, a step that finds the byte
// names its position from the comparisons already made.
#include "base/simd/level.hpp"

#if defined(__x86_64__)

#include "base/slice/internal/block32_avx2.hpp"
#include "base/slice/memchr.hpp"

namespace quon::slice::internal {
namespace {

inline usize first_bit64(u64 mask) { return static_cast<usize>(__builtin_ctzll(mask)); }
inline usize last_bit64(u64 mask) { return static_cast<usize>(63 - __builtin_clzll(mask)); }

QUON_AVX2 inline u64 mask64(Block32 a, Block32 b) { return u64{a.top_bits()} | u64{b.top_bits()} << 32; }

// Bit i set when byte i of p[at .. at + 64) equals the needle.
QUON_AVX2 inline u64 group(Block32 needle, const u8* p, usize at) {
    return mask64(Block32::load(p + at).eq(needle), Block32::load(p + at + 32).eq(needle));
}

// The first (last) position in p[at .. at + 128) holding the needle, or
// NOT_FOUND: one mask extraction decides, the exact masks only for a hit.
QUON_AVX2 inline usize first_in_128(Block32 needle, const u8* p, usize at) {
    const u8* q = p + at;
    const Block32 a = Block32::load(q).eq(needle);
    const Block32 b = Block32::load(q + 32).eq(needle);
    const Block32 c = Block32::load(q + 64).eq(needle);
    const Block32 d = Block32::load(q + 96).eq(needle);
    if (((a | b) | (c | d)).top_bits() == 0) return NOT_FOUND;
    if (const u64 m = mask64(a, b)) return at + first_bit64(m);
    return at + 64 + first_bit64(mask64(c, d));
}
QUON_AVX2 inline usize last_in_128(Block32 needle, const u8* p, usize at) {
    const u8* q = p + at;
    const Block32 a = Block32::load(q).eq(needle);
    const Block32 b = Block32::load(q + 32).eq(needle);
    const Block32 c = Block32::load(q + 64).eq(needle);
    const Block32 d = Block32::load(q + 96).eq(needle);
    if (((a | b) | (c | d)).top_bits() == 0) return NOT_FOUND;
    if (const u64 m = mask64(c, d)) return at + 64 + last_bit64(m);
    return at + last_bit64(mask64(a, b));
}

inline usize misalignment(const u8* p) { return reinterpret_cast<usize>(p) & 31; }

}  // namespace

QUON_AVX2 usize memchr_avx2(u8 x, const u8* p, usize n) {
    const Block32 needle = Block32::splat(x);
    if (n <= 64) {
        // The second block ends the text and overlaps the first by 64 - n
        // bytes, which agree.
        const u64 m = u64{Block32::load(p).eq_mask(needle)} | u64{Block32::load(p + n - 32).eq_mask(needle)} << (n - 32);
        return m != 0 ? first_bit64(m) : NOT_FOUND;
    }
    if (const u64 m = group(needle, p, 0)) return first_bit64(m);
    if (n <= 128) {
        const u64 m = group(needle, p, n - 64);
        return m != 0 ? n - 64 + first_bit64(m) : NOT_FOUND;
    }
    if (n <= 192) return first_in_128(needle, p, n - 128);
    if (const usize i = first_in_128(needle, p, 64); i != NOT_FOUND) return i;
    if (n <= 256) {
        const u64 m = group(needle, p, n - 64);
        return m != 0 ? n - 64 + first_bit64(m) : NOT_FOUND;
    }
    // 128 bytes per step from a 32-byte-aligned address, then the last 128.
    usize at = 192 - misalignment(p);
    for (; at + 128 < n; at += 128)
        if (const usize i = first_in_128(needle, p, at); i != NOT_FOUND) return i;
    return first_in_128(needle, p, n - 128);
}

QUON_AVX2 usize memrchr_avx2(u8 x, const u8* p, usize n) {
    const Block32 needle = Block32::splat(x);
    if (n <= 64) {
        const u64 m = u64{Block32::load(p).eq_mask(needle)} | u64{Block32::load(p + n - 32).eq_mask(needle)} << (n - 32);
        return m != 0 ? last_bit64(m) : NOT_FOUND;
    }
    if (const u64 m = group(needle, p, n - 64)) return n - 64 + last_bit64(m);
    if (n <= 128) {
        const u64 m = group(needle, p, 0);
        return m != 0 ? last_bit64(m) : NOT_FOUND;
    }
    if (n <= 192) return last_in_128(needle, p, 0);
    if (const usize i = last_in_128(needle, p, n - 192); i != NOT_FOUND) return i;
    if (n <= 256) {
        const u64 m = group(needle, p, 0);
        return m != 0 ? last_bit64(m) : NOT_FOUND;
    }
    // 128 bytes per step down to a 32-byte-aligned address, then the first
    // 128: `end` is the first aligned position at or past n - 192.
    usize end = n - 192 + ((32 - misalignment(p + n - 192)) & 31);
    for (; end > 128; end -= 128)
        if (const usize i = last_in_128(needle, p, end - 128); i != NOT_FOUND) return i;
    return last_in_128(needle, p, 0);
}

}  // namespace quon::slice::internal

#endif  // __x86_64__
