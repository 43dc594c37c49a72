// The byte searches in 32-byte blocks: four blocks per step at 32-byte-
// aligned addresses while more than 128 bytes remain, then the last (first)
// 128 bytes of the text as four unaligned blocks, overlapping bytes known not
// to match, which is why the overlap never changes the answer. As in the
// baseline search, a step that finds the byte names its position from the
// comparisons already made.
//
// The first 64 bytes (all of a text of up to 64) are tested before any
// branch, as one 64-bit mask: most searches of a splitting loop end there,
// and end at one well-predicted branch whatever the distance to the hit.
#include "base/simd/level.hpp"

#if defined(__x86_64__)

#include "base/slice/internal/block32_avx2.hpp"
#include "base/slice/memchr.hpp"

namespace quon::slice::internal {
namespace {

inline usize first_bit64(u64 mask) { return static_cast<usize>(__builtin_ctzll(mask)); }
inline usize last_bit64(u64 mask) { return static_cast<usize>(63 - __builtin_clzll(mask)); }

QUON_AVX2 inline u64 mask64(Block32 a, Block32 b) { return u64{a.top_bits()} | u64{b.top_bits()} << 32; }

inline usize misalignment(const u8* p) { return reinterpret_cast<usize>(p) & 31; }

}  // namespace

QUON_AVX2 usize memchr_avx2(u8 x, const u8* p, usize n) {
    const Block32 needle = Block32::splat(x);
    if (n <= 64) {
        // Bit i of the mask is byte i: the second block ends the text and
        // overlaps the first by 64 - n bytes, which agree.
        const u64 m = u64{Block32::load(p).eq_mask(needle)} | u64{Block32::load(p + n - 32).eq_mask(needle)} << (n - 32);
        return m != 0 ? first_bit64(m) : NOT_FOUND;
    }
    if (const u64 m = mask64(Block32::load(p).eq(needle), Block32::load(p + 32).eq(needle))) return first_bit64(m);
    if (n <= 128) {
        // The last 64 bytes cover the rest.
        const u64 m = mask64(Block32::load(p + n - 64).eq(needle), Block32::load(p + n - 32).eq(needle));
        return m != 0 ? n - 64 + first_bit64(m) : NOT_FOUND;
    }

    usize offset = 64 - misalignment(p);  // first aligned block past the head
    while (offset + 128 < n) {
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
    // At most 128 bytes are left: the last 128 bytes of the text cover them.
    const u8* q = p + n - 128;
    const Block32 a = Block32::load(q).eq(needle);
    const Block32 b = Block32::load(q + 32).eq(needle);
    const Block32 c = Block32::load(q + 64).eq(needle);
    const Block32 d = Block32::load(q + 96).eq(needle);
    if (((a | b) | (c | d)).top_bits() == 0) return NOT_FOUND;
    if (const u64 m = mask64(a, b)) return n - 128 + first_bit64(m);
    return n - 64 + first_bit64(mask64(c, d));
}

QUON_AVX2 usize memrchr_avx2(u8 x, const u8* p, usize n) {
    const Block32 needle = Block32::splat(x);
    if (n <= 64) {
        const u64 m = u64{Block32::load(p).eq_mask(needle)} | u64{Block32::load(p + n - 32).eq_mask(needle)} << (n - 32);
        return m != 0 ? last_bit64(m) : NOT_FOUND;
    }
    if (const u64 m = mask64(Block32::load(p + n - 64).eq(needle), Block32::load(p + n - 32).eq(needle)))
        return n - 64 + last_bit64(m);
    if (n <= 128) {
        const u64 m = mask64(Block32::load(p).eq(needle), Block32::load(p + 32).eq(needle));
        return m != 0 ? last_bit64(m) : NOT_FOUND;
    }

    usize end = n - 32 - misalignment(p + n);  // end of the last aligned block before the tail
    while (end > 128) {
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
    // At most 128 bytes are left: the first 128 bytes of the text cover them.
    const Block32 a = Block32::load(p).eq(needle);
    const Block32 b = Block32::load(p + 32).eq(needle);
    const Block32 c = Block32::load(p + 64).eq(needle);
    const Block32 d = Block32::load(p + 96).eq(needle);
    if (((a | b) | (c | d)).top_bits() == 0) return NOT_FOUND;
    if (const u64 m = mask64(c, d)) return 64 + last_bit64(m);
    return last_bit64(mask64(a, b));
}

}  // namespace quon::slice::internal

#endif  // __x86_64__
