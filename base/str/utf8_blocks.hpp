// The block validator behind `run_utf8_validation`: 16 bytes at a time with
// vector operations, no branch per character. It only says how far the
// input is known to be valid; the exact byte-wise walk finds and describes
// an error. Internal to the validator, where it is inlined; the AVX2
// validator (utf8_blocks_avx2.cpp) shares its helpers and its contract.
//
// Block validation of UTF-8, after the range-check method of validating
// every byte against its three predecessors at once (as in Keiser and
// Lemire, "Validating UTF-8 in less than one instruction per byte", 2021,
// here with comparisons only, so that the baseline vector unit suffices).
//
// For every byte b with predecessors p1, p2, p3 (in the previous block for
// the first bytes of a block), the input is well-formed exactly when:
//   - b is a continuation byte (80..BF) if and only if p1 >= C0, p2 >= E0
//     or p3 >= F0 (a lead byte whose sequence covers b);
//   - b is none of C0, C1, F5..FF;
//   - after E0, b >= A0; after ED, b <= 9F; after F0, b >= 90; after F4,
//     b <= 8F (no overlong form, surrogate or value above U+10FFFF);
//   - no sequence is left open at the end (checked by padding the last
//     partial block with zero bytes, which are not continuation bytes).
//
// About 40 vector operations check a block of any text; blocks whose bytes
// and predecessors stay below E0 (Latin, Greek, Cyrillic... beside ASCII)
// or below F0 need only the rules their sequences can break, and blocks of
// ASCII after ASCII are skipped, 32 bytes at a time.
#pragma once

#include "base/core/types.hpp"

namespace quon::text::detail {

namespace utf8_blocks {

typedef signed char i8x16 __attribute__((vector_size(16)));
typedef char c8x16 __attribute__((vector_size(16)));
typedef unsigned char u8x16 __attribute__((vector_size(16)));
typedef u64 u64x2 __attribute__((vector_size(16)));

constexpr usize BLOCK = 16;

inline i8x16 load(const u8* p) {
    i8x16 v;
    mem::copy(&v, p, BLOCK);
    return v;
}

inline bool any(i8x16 mask) {
#if defined(__SSE2__)
    return __builtin_ia32_pmovmskb128(reinterpret_cast<c8x16>(mask)) != 0;
#else
    const u64x2 w = reinterpret_cast<u64x2>(mask);
    return ((w[0] | w[1]) & 0x8080808080808080ull) != 0;
#endif
}

// Bytes as signed values, and with the top bit flipped, so that signed
// comparisons of flipped values follow the unsigned byte order.
constexpr signed char raw(unsigned b) { return static_cast<signed char>(b); }
constexpr signed char flipped(unsigned b) { return static_cast<signed char>(b ^ 0x80); }

// The block `cur` moved up by K bytes, the last K bytes of `prev` below it:
// lane i holds the byte K places before lane i of `cur`.
template <int K>
i8x16 before(i8x16 prev, i8x16 cur) {
    const i8x16 zero = {};
    return __builtin_shufflevector(zero, cur, 16 - K, 17 - K, 18 - K, 19 - K, 20 - K, 21 - K, 22 - K, 23 - K, 24 - K,
                                   25 - K, 26 - K, 27 - K, 28 - K, 29 - K, 30 - K, 31 - K) |
           __builtin_shufflevector(prev, zero, 16 - K, 17 - K, 18 - K, 19 - K, 20 - K, 21 - K, 22 - K, 23 - K,
                                   24 - K, 25 - K, 26 - K, 27 - K, 28 - K, 29 - K, 30 - K, 31 - K);
}

// The same for blocks that, with their predecessors, hold no byte at or
// above E0: only two-byte sequences can occur, so neither p2, p3 nor the
// second-byte ranges matter.
inline i8x16 two_byte_errors(i8x16 prev, i8x16 cur) {
    const i8x16 top = i8x16{} + raw(0x80);
    const i8x16 p1 = before<1>(prev ^ top, cur ^ top);
    const i8x16 continuation = cur < raw(0xC0);
    return ((p1 > flipped(0xBF)) ^ continuation) | ((cur | 1) == raw(0xC1));
}

// The same for blocks with no byte at or above F0: sequences of up to three bytes.
inline i8x16 three_byte_errors(i8x16 prev, i8x16 cur) {
    const i8x16 top = i8x16{} + raw(0x80);
    const i8x16 prev_f = prev ^ top;
    const i8x16 cur_f = cur ^ top;
    const i8x16 p1 = before<1>(prev_f, cur_f);
    const i8x16 p2 = before<2>(prev_f, cur_f);
    const i8x16 needed = (p1 > flipped(0xBF)) | (p2 > flipped(0xDF));
    const i8x16 continuation = cur < raw(0xC0);
    i8x16 e = needed ^ continuation;
    e |= (cur | 1) == raw(0xC1);
    e |= (p1 == flipped(0xE0)) & (cur < raw(0xA0));
    e |= (p1 == flipped(0xED)) & (cur > raw(0x9F));
    return e;
}

// A lane with its top bit set for every byte of `cur` that breaks a rule.
inline i8x16 block_errors(i8x16 prev, i8x16 cur) {
    const i8x16 top = i8x16{} + raw(0x80);
    const i8x16 prev_f = prev ^ top;
    const i8x16 cur_f = cur ^ top;
    const i8x16 p1 = before<1>(prev_f, cur_f);
    const i8x16 p2 = before<2>(prev_f, cur_f);
    const i8x16 p3 = before<3>(prev_f, cur_f);
    const i8x16 needed = (p1 > flipped(0xBF)) | (p2 > flipped(0xDF)) | (p3 > flipped(0xEF));
    const i8x16 continuation = cur < raw(0xC0);  // 80..BF: the signed values below -64
    i8x16 e = needed ^ continuation;
    e |= (cur | 1) == raw(0xC1);
    e |= cur_f > flipped(0xF4);
    e |= (p1 == flipped(0xE0)) & (cur < raw(0xA0));
    e |= (p1 == flipped(0xED)) & (cur > raw(0x9F));
    e |= (p1 == flipped(0xF0)) & (cur < raw(0x90));
    e |= (p1 == flipped(0xF4)) & (cur > raw(0x8F));
    return e;
}

// The larger byte of each lane (unsigned).
inline i8x16 largest_byte(i8x16 x, i8x16 y) {
    const u8x16 ux = reinterpret_cast<u8x16>(x);
    const u8x16 uy = reinterpret_cast<u8x16>(y);
    return reinterpret_cast<i8x16>(ux > uy ? ux : uy);
}

// The start of the last character that begins before `i` in a prefix that
// passed the block checks (so it lies at most 3 bytes back).
inline usize last_character_start(const u8* v, usize i) {
    if (i == 0) return 0;
    usize q = i - 1;
    while (q > 0 && i - q < 4 && (v[q] & 0xC0) == 0x80) --q;
    return q;
}


inline u64 load_u64(const u8* p) {
    u64 w;
    mem::copy(&w, p, sizeof w);
    return w;
}
inline u64 load_u32(const u8* p) {
    u32 w;
    mem::copy(&w, p, sizeof w);
    return w;
}

// A block of the `len` (at most 16) bytes at `v` followed by zero bytes,
// built from overlapping loads that stay inside the input.
inline i8x16 padded_block(const u8* v, usize len) {
    u64 lo = 0;
    u64 hi = 0;
    if (len >= 8) {
        lo = load_u64(v);
        if (len > 8) hi = load_u64(v + len - 8) >> (8 * (16 - len));
    } else if (len >= 4) {
        lo = load_u32(v) | (load_u32(v + len - 4) >> (8 * (8 - len))) << 32;
    } else if (len > 0) {
        lo = u64{v[0]} | u64{v[len / 2]} << (8 * (len / 2)) | u64{v[len - 1]} << (8 * (len - 1));
    }
    const u64x2 words = {lo, hi};
    return reinterpret_cast<i8x16>(words);
}

// A block whose last three lanes hold the three bytes before `v + w` that
// exist (zero for positions before the start), as the predecessors of a
// block starting at `w`.
inline i8x16 predecessors(const u8* v, usize w) {
    u64 top = 0;
    for (usize k = 1; k <= 3 && k <= w; ++k) top |= u64{v[w - k]} << (64 - 8 * k);
    const u64x2 words = {0, top};
    return reinterpret_cast<i8x16>(words);
}

}  // namespace utf8_blocks

// The AVX2 form of `utf8_valid_prefix` below (utf8_blocks_avx2.cpp), for
// inputs of at least 32 bytes; callable only when simd::use_avx2() holds.
usize utf8_valid_prefix_avx2(const u8* v, usize len);

// Whether the `len` (at most 16) bytes at `v` are valid UTF-8, in one
// block. Below 16 bytes the zero padding closes an open sequence; a full
// block has its last three bytes checked for one.
inline bool utf8_short_is_valid(const u8* v, usize len) {
    using namespace utf8_blocks;
    const i8x16 cur = padded_block(v, len);
    if (!any(cur)) return true;
    if (any(block_errors(i8x16{}, cur))) return false;
    return len < BLOCK || !(v[15] >= 0xC0 || v[14] >= 0xE0 || v[13] >= 0xF0);
}

// The length of a prefix of `v` (at least 16 bytes) that is valid UTF-8 and
// ends at a character boundary: `len` when the whole input is valid;
// otherwise a position at or before the first error, from which the exact
// walk takes over.
inline usize utf8_valid_prefix(const u8* v, usize len) {
    using namespace utf8_blocks;
    i8x16 prev = {};
    usize i = 0;
    // Two blocks per step. Text of one script uses sequences of one length
    // beside ASCII, so the checks are chosen by the largest byte of the two
    // blocks and their predecessors: below E0 only two-byte sequences can
    // occur, below F0 no four-byte ones.
    for (; len - i >= 2 * BLOCK; i += 2 * BLOCK) {
        const i8x16 a = load(v + i);
        const i8x16 b = load(v + i + BLOCK);
        if (!any(a | b | prev)) continue;
        const i8x16 largest = largest_byte(largest_byte(a, b), prev) ^ (i8x16{} + raw(0x80));
        i8x16 e;
        if (!any(largest > flipped(0xDF)))
            e = two_byte_errors(prev, a) | two_byte_errors(a, b);
        else if (!any(largest > flipped(0xEF)))
            e = three_byte_errors(prev, a) | three_byte_errors(a, b);
        else
            e = block_errors(prev, a) | block_errors(a, b);
        if (any(e)) return last_character_start(v, i);
        prev = b;
    }
    for (; len - i >= BLOCK; i += BLOCK) {
        const i8x16 cur = load(v + i);
        // ASCII after ASCII: nothing to check, nothing left open.
        if (!any(cur | prev)) continue;
        if (any(block_errors(prev, cur))) return last_character_start(v, i);
        prev = cur;
    }
    if (i == len) {
        // Nothing may be left open at the end: a zero block after the last one.
        if (any(prev) && any(block_errors(prev, i8x16{}))) return last_character_start(v, i);
        return len;
    }
    // The last 16 bytes again, with their own predecessors: the part already
    // checked passes again, the rest is checked now; then the end as above.
    const usize w = len - BLOCK;
    const i8x16 last = load(v + w);
    if (!any(last | predecessors(v, w))) return len;
    if (any(block_errors(predecessors(v, w), last) | block_errors(last, i8x16{}))) return last_character_start(v, i);
    return len;
}

}  // namespace quon::text::detail
