// Block-at-a-time byte search.
//
// The middle of the text is scanned in 16-byte blocks at 16-byte-aligned
// addresses, eight blocks per step while at least 128 bytes remain and then
// two and one block per step. A step that finds the byte names its position
// from the comparisons it has already made (one 64-bit mask per four
// blocks), never by searching its bytes again. The unaligned head and tail
// are covered by one unaligned block each, which may overlap bytes already
// known not to match; that is why the overlap never changes the answer.
// Texts of 16 to 32 bytes are two such blocks, folded into one mask before
// any branch (memchr.hpp). Texts shorter than one block are read as two overlapping words (8 or 4
// bytes) or, below 4 bytes, byte by byte, so no load ever reaches outside
// the text.
//
// Callers reach this through memchr_raw / memrchr_raw (memchr.hpp), which
// search texts of 16 to 32 bytes inline and longer ones with the AVX2 kernel
// when it is in use; both give the same answers.
#include "base/slice/memchr.hpp"

#include "base/slice/internal/block16.hpp"

namespace quon::slice {
namespace {

using internal::Block16;

constexpr u64 ONES = 0x0101010101010101ULL;
constexpr u64 HIGHS = 0x8080808080808080ULL;

template <class W>
W load_le(const u8* p) {
    W w;
    mem::copy(&w, p, sizeof(W));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if constexpr (sizeof(W) == 8)
        w = __builtin_bswap64(w);
    else
        w = __builtin_bswap32(w);
#endif
    return w;
}

// Top bit of every byte of v that is zero, exactly (no borrow into higher
// bytes), so both the lowest and the highest flag are right.
template <class W>
W zero_flags(W v) {
    const W low7 = static_cast<W>(~HIGHS);
    return static_cast<W>(~(((v & low7) + low7) | v | low7));
}

template <class W>
usize first_in_word(W word, u8 x) {
    W flags = zero_flags<W>(word ^ static_cast<W>(ONES * x));
    if (flags == 0) return NOT_FOUND;
    return (static_cast<usize>(__builtin_ctzll(flags) / 8));
}

template <class W>
usize last_in_word(W word, u8 x) {
    W flags = zero_flags<W>(word ^ static_cast<W>(ONES * x));
    if (flags == 0) return NOT_FOUND;
    return (static_cast<usize>((63 - __builtin_clzll(flags)) / 8));
}

// n < 16.
usize memchr_short(u8 x, const u8* p, usize n) {
    if (n >= 8) {
        if (usize i = first_in_word(load_le<u64>(p), x); i != NOT_FOUND) return i;
        if (usize i = first_in_word(load_le<u64>(p + n - 8), x); i != NOT_FOUND) return (n - 8 + i);
        return NOT_FOUND;
    }
    if (n >= 4) {
        if (usize i = first_in_word(load_le<u32>(p), x); i != NOT_FOUND) return i;
        if (usize i = first_in_word(load_le<u32>(p + n - 4), x); i != NOT_FOUND) return (n - 4 + i);
        return NOT_FOUND;
    }
    for (usize i = 0; i < n; ++i)
        if (p[i] == x) return (i);
    return NOT_FOUND;
}

usize memrchr_short(u8 x, const u8* p, usize n) {
    if (n >= 8) {
        if (usize i = last_in_word(load_le<u64>(p + n - 8), x); i != NOT_FOUND) return (n - 8 + i);
        return last_in_word(load_le<u64>(p), x);
    }
    if (n >= 4) {
        if (usize i = last_in_word(load_le<u32>(p + n - 4), x); i != NOT_FOUND) return (n - 4 + i);
        return last_in_word(load_le<u32>(p), x);
    }
    for (usize i = n; i > 0; --i)
        if (p[i - 1] == x) return (i - 1);
    return NOT_FOUND;
}

inline usize first_bit(u32 mask) { return static_cast<usize>(__builtin_ctz(mask)); }
inline usize last_bit(u32 mask) { return static_cast<usize>(31 - __builtin_clz(mask)); }

inline usize first_bit64(u64 mask) { return static_cast<usize>(__builtin_ctzll(mask)); }
inline usize last_bit64(u64 mask) { return static_cast<usize>(63 - __builtin_clzll(mask)); }

// The equality masks of four consecutive blocks as one 64-bit mask.
inline u64 mask64(Block16 a, Block16 b, Block16 c, Block16 d) {
    return u64{a.top_bits()} | u64{b.top_bits()} << 16 | u64{c.top_bits()} << 32 | u64{d.top_bits()} << 48;
}

inline usize misalignment(const u8* p) { return reinterpret_cast<usize>(p) & 15; }

}  // namespace

usize memchr_baseline(u8 x, const u8* p, usize n) {
    if (n < 16) return memchr_short(x, p, n);

    const Block16 needle = Block16::splat(x);
    if (n <= 32) {
        const u32 m = internal::eq_mask_16_to_32(x, p, n);
        return m != 0 ? first_bit(m) : NOT_FOUND;
    }
    if (u32 m = Block16::load(p).eq_mask(needle)) return (first_bit(m));

    usize offset = 16 - misalignment(p);  // first aligned block past the head
    while (offset + 128 <= n) {
        const u8* q = p + offset;
        const Block16 a0 = Block16::load_aligned(q).eq(needle), a1 = Block16::load_aligned(q + 16).eq(needle);
        const Block16 a2 = Block16::load_aligned(q + 32).eq(needle), a3 = Block16::load_aligned(q + 48).eq(needle);
        const Block16 b0 = Block16::load_aligned(q + 64).eq(needle), b1 = Block16::load_aligned(q + 80).eq(needle);
        const Block16 b2 = Block16::load_aligned(q + 96).eq(needle), b3 = Block16::load_aligned(q + 112).eq(needle);
        const Block16 a = (a0 | a1) | (a2 | a3);
        const Block16 b = (b0 | b1) | (b2 | b3);
        if ((a | b).top_bits() != 0) {
            if (a.top_bits() != 0) return offset + first_bit64(mask64(a0, a1, a2, a3));
            return offset + 64 + first_bit64(mask64(b0, b1, b2, b3));
        }
        offset += 128;
    }
    while (offset + 32 <= n) {
        const Block16 a = Block16::load_aligned(p + offset).eq(needle);
        const Block16 b = Block16::load_aligned(p + offset + 16).eq(needle);
        if (const u32 m = a.top_bits() | (b.top_bits() << 16)) return offset + first_bit(m);
        offset += 32;
    }
    if (offset + 16 <= n) {
        if (u32 m = Block16::load_aligned(p + offset).eq_mask(needle)) return (offset + first_bit(m));
        offset += 16;
    }
    if (offset < n) {
        if (u32 m = Block16::load(p + n - 16).eq_mask(needle)) return (n - 16 + first_bit(m));
    }
    return NOT_FOUND;
}

usize memrchr_baseline(u8 x, const u8* p, usize n) {
    if (n < 16) return memrchr_short(x, p, n);

    const Block16 needle = Block16::splat(x);
    if (n <= 32) {
        const u32 m = internal::eq_mask_16_to_32(x, p, n);
        return m != 0 ? last_bit(m) : NOT_FOUND;
    }
    if (u32 m = Block16::load(p + n - 16).eq_mask(needle)) return (n - 16 + last_bit(m));

    usize end = n - misalignment(p + n);  // end of the last aligned block before the tail
    while (end >= 128) {
        const u8* q = p + end - 128;
        const Block16 a0 = Block16::load_aligned(q).eq(needle), a1 = Block16::load_aligned(q + 16).eq(needle);
        const Block16 a2 = Block16::load_aligned(q + 32).eq(needle), a3 = Block16::load_aligned(q + 48).eq(needle);
        const Block16 b0 = Block16::load_aligned(q + 64).eq(needle), b1 = Block16::load_aligned(q + 80).eq(needle);
        const Block16 b2 = Block16::load_aligned(q + 96).eq(needle), b3 = Block16::load_aligned(q + 112).eq(needle);
        const Block16 a = (a0 | a1) | (a2 | a3);
        const Block16 b = (b0 | b1) | (b2 | b3);
        if ((a | b).top_bits() != 0) {
            if (b.top_bits() != 0) return end - 64 + last_bit64(mask64(b0, b1, b2, b3));
            return end - 128 + last_bit64(mask64(a0, a1, a2, a3));
        }
        end -= 128;
    }
    while (end >= 32) {
        const Block16 a = Block16::load_aligned(p + end - 32).eq(needle);
        const Block16 b = Block16::load_aligned(p + end - 16).eq(needle);
        if (const u32 m = a.top_bits() | (b.top_bits() << 16)) return end - 32 + last_bit(m);
        end -= 32;
    }
    if (end >= 16) {
        if (u32 m = Block16::load_aligned(p + end - 16).eq_mask(needle)) return (end - 16 + last_bit(m));
        end -= 16;
    }
    if (end > 0) {
        if (u32 m = Block16::load(p).eq_mask(needle)) return (last_bit(m));
    }
    return NOT_FOUND;
}

}  // namespace quon::slice
