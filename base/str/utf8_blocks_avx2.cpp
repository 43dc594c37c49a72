// The AVX2 block validator behind `run_utf8_validation`: 32 bytes per block,
// four blocks per step, with the nibble-table method of Keiser and Lemire
// ("Validating UTF-8 in less than one instruction per byte", 2021), which
// the byte shuffle of AVX2 makes possible: three table look-ups classify
// every byte together with its predecessor, by the high nibble of the
// predecessor, its low nibble and the high nibble of the byte itself, and
// the AND of the three is non-zero exactly when the pair breaks a rule.
//
// The rules, one bit each (the last two rules share a bit, since their
// look-ups never meet):
//   TOO_SHORT   a lead byte followed by a byte that is not a continuation
//   TOO_LONG    an ASCII byte followed by a continuation
//   OVERLONG_2  C0 or C1 followed by a continuation
//   OVERLONG_3  E0 followed by 80..9F
//   SURROGATE   ED followed by A0..BF
//   OVERLONG_4  F0 followed by 80..8F
//   TOO_LARGE   F4 followed by 90..BF, or F5..FF followed by 90..BF
//   TOO_LARGE_1000  F5..FF followed by 80..8F
//   TWO_CONTS   a continuation followed by a continuation
// A pair of continuations is right exactly when the second is the third or
// fourth byte of a sequence (the byte two places back is at least E0, or
// the byte three places back at least F0): that test flips TWO_CONTS, so
// what is left anywhere is an error. The end of the input is checked, as
// in the baseline validator, by a zero block after the last one.
//
// Same contract as `utf8_valid_prefix`: the length of a valid prefix ending
// on a character boundary, `len` when all is valid, otherwise a position at
// or before the first error. Callable only when simd::use_avx2() holds.
#include "base/simd/level.hpp"

#if defined(__x86_64__)

#include "base/slice/internal/block32_avx2.hpp"
#include "base/str/utf8_blocks.hpp"

namespace quon::text::detail {
namespace {

typedef u8 u8x32 __attribute__((vector_size(32)));
typedef u8 UnalignedU8x32 __attribute__((vector_size(32), aligned(1)));
typedef char c8x32 __attribute__((vector_size(32)));
typedef long long i64x4 __attribute__((vector_size(32)));
typedef u64 u64x4 __attribute__((vector_size(32)));

constexpr usize BLOCK = 32;

constexpr u8 TOO_SHORT = 1 << 0;
constexpr u8 TOO_LONG = 1 << 1;
constexpr u8 OVERLONG_3 = 1 << 2;
constexpr u8 TOO_LARGE = 1 << 3;
constexpr u8 SURROGATE = 1 << 4;
constexpr u8 OVERLONG_2 = 1 << 5;
constexpr u8 TOO_LARGE_1000 = 1 << 6;
constexpr u8 OVERLONG_4 = 1 << 6;
constexpr u8 TWO_CONTS = 1 << 7;
// The bits every low nibble of the predecessor allows.
constexpr u8 CARRY = TOO_SHORT | TOO_LONG | TWO_CONTS;

// A 16-entry table in both 128-bit lanes, as the byte shuffle wants it.
QUON_AVX2 inline u8x32 table(const u8 (&t)[16]) {
    return u8x32{t[0], t[1], t[2],  t[3],  t[4],  t[5],  t[6],  t[7],  t[8], t[9], t[10], t[11], t[12], t[13], t[14], t[15],
                 t[0], t[1], t[2],  t[3],  t[4],  t[5],  t[6],  t[7],  t[8], t[9], t[10], t[11], t[12], t[13], t[14], t[15]};
}

// By the high nibble of the predecessor.
constexpr u8 BYTE_1_HIGH[16] = {
    TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG,  // 0..7: ASCII
    TWO_CONTS, TWO_CONTS, TWO_CONTS, TWO_CONTS,                                       // 8..B: continuation
    TOO_SHORT | OVERLONG_2,                                                           // C
    TOO_SHORT,                                                                        // D
    TOO_SHORT | OVERLONG_3 | SURROGATE,                                               // E
    TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4,                              // F
};
// By the low nibble of the predecessor.
constexpr u8 BYTE_1_LOW[16] = {
    CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4,  // 0: C0, E0, F0
    CARRY | OVERLONG_2,                            // 1: C1
    CARRY,
    CARRY,
    CARRY | TOO_LARGE,  // 4: F4
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000 | SURROGATE,  // D: ED
    CARRY | TOO_LARGE | TOO_LARGE_1000,
    CARRY | TOO_LARGE | TOO_LARGE_1000,
};
// By the high nibble of the byte itself.
constexpr u8 BYTE_2_HIGH[16] = {
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,  // 0..7
    TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE_1000 | OVERLONG_4,             // 8
    TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE,                               // 9
    TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,                                // A
    TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE,                                // B
    TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,                                               // C..F
};

QUON_AVX2 inline u8x32 load(const u8* p) { return *reinterpret_cast<const UnalignedU8x32*>(p); }

QUON_AVX2 inline bool any_top_bit(u8x32 v) { return __builtin_ia32_pmovmskb256(reinterpret_cast<c8x32>(v)) != 0; }

QUON_AVX2 inline bool any_bit(u8x32 v) {
    return __builtin_ia32_ptestz256(reinterpret_cast<i64x4>(v), reinterpret_cast<i64x4>(v)) == 0;
}

QUON_AVX2 inline u8x32 lookup(u8x32 t, u8x32 index) {
    return reinterpret_cast<u8x32>(__builtin_ia32_pshufb256(reinterpret_cast<c8x32>(t), reinterpret_cast<c8x32>(index)));
}

QUON_AVX2 inline u8x32 saturating_sub(u8x32 a, u8x32 b) {
    return reinterpret_cast<u8x32>(__builtin_ia32_psubusb256(reinterpret_cast<c8x32>(a), reinterpret_cast<c8x32>(b)));
}

// Lane i holds the byte K places before lane i of `cur`, from `prev` for the
// first K lanes.
template <int K>
QUON_AVX2 inline u8x32 before(u8x32 prev, u8x32 cur) {
    return __builtin_shufflevector(prev, cur, 32 - K, 33 - K, 34 - K, 35 - K, 36 - K, 37 - K, 38 - K, 39 - K, 40 - K,
                                   41 - K, 42 - K, 43 - K, 44 - K, 45 - K, 46 - K, 47 - K, 48 - K, 49 - K, 50 - K,
                                   51 - K, 52 - K, 53 - K, 54 - K, 55 - K, 56 - K, 57 - K, 58 - K, 59 - K, 60 - K,
                                   61 - K, 62 - K, 63 - K);
}

// Non-zero in every lane of `cur` whose byte breaks a rule.
QUON_AVX2 inline u8x32 block_errors(u8x32 prev, u8x32 cur) {
    const u8x32 nibble = u8x32{} + 0x0F;
    const u8x32 p1 = before<1>(prev, cur);
    const u8x32 classes = lookup(table(BYTE_1_HIGH), (p1 >> 4) & nibble) & lookup(table(BYTE_1_LOW), p1 & nibble) &
                          lookup(table(BYTE_2_HIGH), (cur >> 4) & nibble);
    // p2 - 0x60 (saturating) has its top bit set exactly when p2 >= E0, and
    // p3 - 0x70 when p3 >= F0.
    const u8x32 third = saturating_sub(before<2>(prev, cur), u8x32{} + (0xE0 - 0x80));
    const u8x32 fourth = saturating_sub(before<3>(prev, cur), u8x32{} + (0xF0 - 0x80));
    return classes ^ ((third | fourth) & TWO_CONTS);
}

// A block whose last three lanes hold the three bytes before `v + w` that
// exist (zero for positions before the start).
QUON_AVX2 inline u8x32 predecessors(const u8* v, usize w) {
    u64 top = 0;
    for (usize k = 1; k <= 3 && k <= w; ++k) top |= u64{v[w - k]} << (64 - 8 * k);
    const u64x4 words = {0, 0, 0, top};
    return reinterpret_cast<u8x32>(words);
}

}  // namespace

QUON_AVX2 usize utf8_valid_prefix_avx2(const u8* v, usize len) {
    const u8x32 zero = {};
    u8x32 prev = {};
    usize i = 0;
    // Four blocks per step; ASCII after ASCII needs no check and leaves
    // nothing open.
    for (; len - i >= 4 * BLOCK; i += 4 * BLOCK) {
        const u8x32 a = load(v + i);
        const u8x32 b = load(v + i + BLOCK);
        const u8x32 c = load(v + i + 2 * BLOCK);
        const u8x32 d = load(v + i + 3 * BLOCK);
        if (!any_top_bit((a | b) | (c | d) | prev)) continue;
        const u8x32 e = (block_errors(prev, a) | block_errors(a, b)) | (block_errors(b, c) | block_errors(c, d));
        if (any_bit(e)) return utf8_blocks::last_character_start(v, i);
        prev = d;
    }
    for (; len - i >= 2 * BLOCK; i += 2 * BLOCK) {
        const u8x32 a = load(v + i);
        const u8x32 b = load(v + i + BLOCK);
        if (!any_top_bit(a | b | prev)) continue;
        if (any_bit(block_errors(prev, a) | block_errors(a, b))) return utf8_blocks::last_character_start(v, i);
        prev = b;
    }
    if (len - i >= BLOCK) {
        const u8x32 cur = load(v + i);
        if (any_top_bit(cur | prev)) {
            if (any_bit(block_errors(prev, cur))) return utf8_blocks::last_character_start(v, i);
            prev = cur;
        }
        i += BLOCK;
    }
    if (i == len) {
        if (any_top_bit(prev) && any_bit(block_errors(prev, zero))) return utf8_blocks::last_character_start(v, i);
        return len;
    }
    // The last 32 bytes again, with their own predecessors: the part already
    // checked passes again, the rest is checked now, then the end.
    const usize w = len - BLOCK;
    const u8x32 last = load(v + w);
    const u8x32 before_last = predecessors(v, w);
    if (!any_top_bit(last | before_last)) return len;
    if (any_bit(block_errors(before_last, last) | block_errors(last, zero))) return utf8_blocks::last_character_start(v, i);
    return len;
}

}  // namespace quon::text::detail

#endif  // __x86_64__
