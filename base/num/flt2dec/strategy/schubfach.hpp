// Schubfach: shortest digits from one scaled multiplication per bound, after
// Raffaello Giulietti's "The Schubfach way to render doubles" (2020).
//
// The value and its two rounding bounds are scaled by a 126-bit power of ten
// chosen so that the rounding interval is between 1 and 10 units wide; the
// integer parts of the scaled bounds, kept with a sticky bit ("round to
// odd"), then decide the answer with a few comparisons: a multiple of ten
// units inside the interval is the unique shortest candidate; otherwise the
// shortest candidates are whole units and the one closest to the value wins.
//
// The digits are exactly those of Grisu with the Dragon fall-back: the
// fewest that read back to the same float under the decoder's interval
// (bounds included when `inclusive`), the closest to the value among those,
// and of two equally close candidates the upper one.
#pragma once

#include "base/core/types.hpp"
#include "base/num/flt2dec/decoder.hpp"
#include "base/num/flt2dec/flt2dec.hpp"
#include "base/slice/slice.hpp"

namespace quon::num::flt2dec::strategy::schubfach {

// floor(10^e / 2^r) + 1 for e = G_MIN ... G_MAX, where r makes the result a
// 126-bit number; `hi` holds its upper 64 bits, `lo` its lower 64.
struct Pow10 {
    u64 hi;
    u64 lo;
};
inline constexpr i32 G_MIN = -292;
inline constexpr i32 G_MAX = 324;
extern const Pow10 G[G_MAX - G_MIN + 1];
// The same with 64 bits, for f32: floor(10^e / 2^r) + 1 in [2^63, 2^64).
inline constexpr i32 G32_MIN = -31;
inline constexpr i32 G32_MAX = 45;
extern const u64 G32[G32_MAX - G32_MIN + 1];

// significand * 10^exponent. The significand may end in zeros.
struct Decimal {
    u64 significand;
    i32 exponent;
};

// The shortest decimal of c * 2^q (0 < c < 2^53, -1074 <= q <= 971) whose
// interval is (c - 1/2, c + 1/2) * 2^q, or (c - 1/4, c + 1/2) * 2^q when
// `lower_closer`; `inclusive` adds the bounds.
Decimal to_decimal(u64 c, i32 q, bool lower_closer, bool inclusive);

// The same for a finite non-zero float, sign ignored, under the interval
// `decode` gives it.
Decimal to_decimal(double v);
Decimal to_decimal(float v);

// The shortest digits of a finite non-zero float, sign ignored, under the
// interval `decode` gives it. Stores MAX_SIG_DIGITS bytes at `buf` (9 for
// f32): the significand with leading zeros; the digits returned start
// inside it, at the first non-zero one.
Digits format_shortest(double v, u8* buf);
Digits format_shortest(float v, u8* buf);

// The generator in the common form, for a `Decoded` made by `decode` from an
// f32 or f64; any other interval goes to Grisu with the Dragon fall-back.
// Needs MAX_SIG_DIGITS buffer bytes.
Digits format_shortest(const Decoded& d, Slice<u8> buf);

// Exposed for tests: floor(q * log10(2)), floor(log10(3/4 * 2^q)) and
// floor(e * log2(10)), exact over the ranges the generator uses.
constexpr i32 flog10_pow2(i32 q) { return static_cast<i32>((static_cast<i64>(q) * 661971961083) >> 41); }
constexpr i32 flog10_three_quarters_pow2(i32 q) {
    return static_cast<i32>((static_cast<i64>(q) * 661971961083 - 274743187321) >> 41);
}
constexpr i32 flog2_pow10(i32 e) { return static_cast<i32>((static_cast<i64>(e) * 913124641741) >> 38); }

}  // namespace quon::num::flt2dec::strategy::schubfach
