// The inline core of the Schubfach generator (see schubfach.hpp), for the
// generator's own entry points and for renderers that write its digits
// straight into their text. Not part of the interface.
#pragma once

#include "base/core/types.hpp"
#include "base/num/ascii_digits.hpp"
#include "base/num/flt2dec/decoder.hpp"
#include "base/num/flt2dec/strategy/schubfach.hpp"

namespace quon::num::flt2dec::strategy::schubfach::detail {

// x * 2^q * 10^-k rounded to odd: floor(x), with bit 0 set when x has a
// fraction. `cp` is four times the value or a bound, in units of 2^q,
// shifted left so that x = cp * g / 2^128 up to g's excess. The product is
// read down to 2^-66: tools/num/gen_tables.py proves for every exponent and
// every multiple below 2^55 that a non-zero fraction of x is at least 2^-66
// and at most 1 - 2^-67, while g's excess adds less than 2^-67; so both the
// floor and the sticky bit are exact.
inline u64 round_to_odd(const Pow10& g, u64 cp) {
    const u128 lo = static_cast<u128>(cp) * g.lo;
    const u128 hi = static_cast<u128>(cp) * g.hi;
    // x * 2^64 = hi + (lo >> 64) + (lo mod 2^64) / 2^64.
    const u128 x64 = hi + (lo >> 64);
    const u64 fraction = static_cast<u64>(x64) | (static_cast<u64>(lo) >> 62);
    return static_cast<u64>(x64 >> 64) | static_cast<u64>(fraction != 0);
}

// The same for f32, whose multiples are below 2^26: x = cp * g / 2^95 with
// the 64-bit g, read down to 2^-34. tools/num/gen_tables.py proves for every
// f32 exponent and every multiple below 2^26 that a non-zero fraction of x is
// at least 2^-34 and at most 1 - 2^-34, while g's excess adds less than
// 2^-34 (cp < 2^61).
inline u64 round_to_odd(u64 g, u64 cp) {
    const u128 p = static_cast<u128>(cp) * g;
    const u64 hi = static_cast<u64>(p >> 64), lo = static_cast<u64>(p);
    constexpr u64 FRACTION = (u64{1} << 31) - 1;
    return (hi >> 31) | static_cast<u64>(((hi & FRACTION) | (lo >> 61)) != 0);
}

// The scaled power of ten for 10^-k and the shift that makes
// x = (cb << shift) * g / 2^128 (f64) or / 2^95 (f32); cb << shift stays
// below 2^61.
template <class F>
struct Scale;
template <>
struct Scale<double> {
    const Pow10& g;
    i32 shift;
    Scale(i32 q, i32 k) : g(G[-k - G_MIN]), shift(q + flog2_pow10(-k) + 3) {}  // 3 ... 6
    u64 operator()(u64 cb) const { return round_to_odd(g, cb << shift); }
    // floor(2^q * 10^-k), the width of a regular interval: exact, as
    // tools/num/gen_tables.py checks for every exponent.
    u64 width() const { return g.hi >> (64 - shift); }
};
template <>
struct Scale<float> {
    u64 g;
    i32 shift;
    Scale(i32 q, i32 k) : g(G32[-k - G32_MIN]), shift(q + flog2_pow10(-k) + 32) {}  // 32 ... 35
    u64 operator()(u64 cb) const { return round_to_odd(g, cb << shift); }
    u64 width() const { return g >> (95 - shift); }
};

// The core; the value is c * 2^q, its interval in units of 2^q / 4 is
// (4c - 2, 4c + 2), or (4c - 1, 4c + 2) when the lower neighbour is closer.
// F = float needs c < 2^24 and an f32 exponent; double takes any c < 2^53
// and -1074 <= q <= 971.
template <class F = double>
inline Decimal shortest(u64 c, i32 q, bool lower_closer, bool inclusive) {
    const u64 out = inclusive ? 0 : 1;  // makes a comparison with a bound strict
    const u64 cb = c << 2;
    const u64 cbr = cb + 2;
    const u64 cbl = lower_closer ? cb - 1 : cb - 2;
    // 10^k <= the interval's width < 10^(k + 1).
    const i32 k = lower_closer ? flog10_three_quarters_pow2(q) : flog10_pow2(q);
    const Scale<F> scale(q, k);
    // Four times the value and the bounds in units of 10^k, rounded to odd.
    const u64 vb = scale(cb);
    const u64 vbl = scale(cbl);
    const u64 vbr = scale(cbr);

    const u64 s = vb >> 2;  // floor of the scaled value
    // A multiple of 10 units: the interval holds at most one, and one inside
    // is shorter than every other candidate. (Below 20 units the coarse and
    // the fine candidates can both have one digit; for the floats that get
    // there, the smallest subnormals, the coarse one is then also the
    // closest, so the order of the tests still holds.)
    const u64 sp10 = s / 10 * 10;
    const u64 tp10 = sp10 + 10;
    const bool sp10_in = vbl + out <= sp10 << 2;
    const bool tp10_in = (tp10 << 2) + out <= vbr;
    if (sp10_in != tp10_in) return {sp10_in ? sp10 : tp10, k};

    // Otherwise the candidates are whole units, all with the same number of
    // digits; the interval holds at least one of s and s + 1.
    const u64 t = s + 1;
    const bool s_in = vbl + out <= s << 2;
    const bool t_in = (t << 2) + out <= vbr;
    if (s_in != t_in) return {s_in ? s : t, k};
    // Both: the closer one, the upper one on a tie (vb against 4s + 2, the
    // midpoint; rounding to odd keeps the comparison with an even number).
    const u64 mid = (s + t) << 1;
    return {vb < mid ? s : t, k};
}

// The same answer for a normal value inside its binade (c not a power of
// two), whose interval (c - 1/2, c + 1/2) * 2^q is symmetric, with fewer
// products: in units of 10^k the interval is between 1 and 10 wide, so the
// largest multiple of 10 not above the upper bound z, P = 10 * floor(z / 10),
// is the only one that can lie inside. With r = floor(z) - P, P is above the
// lower bound z - width when r < floor(width), below it when r > that, and
// only r = floor(width) needs the lower bound itself. Without P, the closest
// whole unit to the value lies inside (the interval reaches at least half a
// unit each way) and wins, the upper one on a tie: floor(y + 1/2), which is
// (vb + 2) >> 2 for vb = 4y rounded to odd.
template <class F>
inline Decimal shortest_in_binade(u64 c, i32 q, bool inclusive) {
    const i32 k = flog10_pow2(q);
    const Scale<F> scale(q, k);
    const u64 cb = c << 2;
    const u64 vbr = scale(cb + 2);  // 4z rounded to odd
    const u64 vb = scale(cb);       // 4y rounded to odd
    const u64 z = vbr >> 2;
    const u64 s = z / 10;
    const u64 r = z - 10 * s;
    const u64 width = scale.width();  // 1 ... 9
    // P = 10s is below z, or equal to it and z counts.
    const bool below_upper = r != 0 || (vbr & 3) != 0 || inclusive;
    if (below_upper && r <= width) {
        if (r < width) return {s, k + 1};
        const u64 vbl = scale(cb - 2);  // 4x rounded to odd
        if (vbl + (inclusive ? 0 : 1) <= 40 * s) return {s, k + 1};
    }
    return {(vb + 2) >> 2, k};
}

using num::POW10_U64;

// Number of decimal digits of x > 0.
inline u32 digit_count(u64 x) { return num::decimal_len(x); }

// The two ASCII digits of 0 ... 99, tens first.
constexpr char PAIRS[201] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline u64 pair(u32 x) {
    u16 p;
    __builtin_memcpy(&p, PAIRS + 2 * x, 2);
    return p;
}

using num::eight_digits;

constexpr u64 ASCII_ZEROS = 0x3030303030303030ull;

// Trailing '0' digits of a block made by eight_digits, 8 when all are.
// Without a branch: short decimals end in a zero block unpredictably.
inline u32 trailing_zeros(u64 text) {
    const u64 digits = text - ASCII_ZEROS;
    return (static_cast<u32>(__builtin_clzll(digits | 1)) + static_cast<u32>(digits == 0)) >> 3;
}

// A significand's digits as text: `width` (17 or 9) digits with leading
// zeros, the first in `first` and the rest in the blocks `a` and `b` (`b` for
// 17 only), in memory order; `n` digits without the leading zeros, of which
// the last `zeros` are zero.
struct Block {
    u8 first;
    u64 a;
    u64 b;
    u32 n;
    u32 zeros;
};

// A significand below 10^17.
inline Block block17(u64 sig) {
    // Both divisions from the significand, side by side.
    const u64 high = sig / 100000000;
    const u32 first = static_cast<u32>(sig / 10000000000000000ull);
    const u32 low = static_cast<u32>(sig - high * 100000000);
    const u32 middle = static_cast<u32>(high - u64{first} * 100000000);
    Block t;
    t.first = static_cast<u8>('0' + first);
    t.a = eight_digits(middle);
    t.b = eight_digits(low);
    t.n = digit_count(sig);
    const u32 zeros_b = trailing_zeros(t.b);
    t.zeros = zeros_b + (trailing_zeros(t.a) & (0u - static_cast<u32>(zeros_b == 8)));
    return t;
}

// A significand below 10^9.
inline Block block9(u64 sig64) {
    const u32 sig = static_cast<u32>(sig64);
    const u32 first = sig / 100000000;
    const u32 rest = sig - first * 100000000;
    Block t;
    t.first = static_cast<u8>('0' + first);
    t.a = eight_digits(rest);
    t.b = 0;
    t.n = digit_count(sig);
    t.zeros = trailing_zeros(t.a);
    return t;
}

// The block of a float type's significands and its width.
template <class F>
inline Block block_of(u64 sig) {
    if constexpr (sizeof(F) == 8) return block17(sig);
    else return block9(sig);
}
template <class F>
constexpr u32 BLOCK_WIDTH = sizeof(F) == 8 ? 17 : 9;

// Stores the block's `width` digits at p.
template <class F>
inline void store(const Block& t, u8* p) {
    p[0] = t.first;
    __builtin_memcpy(p + 1, &t.a, 8);
    if constexpr (sizeof(F) == 8) __builtin_memcpy(p + 9, &t.b, 8);
}

// Writes the significand (below 10^17 for f64, 10^9 for f32) as a block
// with leading zeros and returns the digits without those and without
// trailing zeros.
template <class F>
inline Digits write_digits(Decimal d, u8* buf) {
    const Block t = block_of<F>(d.significand);
    store<F>(t, buf);
    Digits g;
    g.data = buf + (BLOCK_WIDTH<F> - t.n);
    g.len = t.n - t.zeros;
    g.exp = static_cast<i16>(d.exponent + static_cast<i32>(t.n));
    return g;
}

// The decoder's view of a float's bits, as (c, q, lower closer, inclusive).
// Subnormal bounds are inclusive and the smallest normal's lower neighbour
// counts as closer, exactly as `decode` has them.
struct Unpacked {
    u64 c;
    i32 q;
    bool lower_closer;
    bool inclusive;
    bool in_binade;  // normal, c not a power of two
};

template <class F>
inline Unpacked unpack(F v) {
    using L = FloatLayout<F>;
    using Bits = typename L::Bits;
    const Bits bits = __builtin_bit_cast(Bits, v);
    const u64 fraction = bits & ((Bits{1} << L::FRACTION_BITS) - 1);
    const u32 biased = static_cast<u32>((bits >> L::FRACTION_BITS) & ((1u << L::EXPONENT_BITS) - 1));
    constexpr i32 MIN_Q = L::MIN_EXP_BIASED + 1;  // exponent of the subnormals
    if (biased == 0) [[unlikely]]
        return {fraction, MIN_Q, false, true, false};
    const u64 c = fraction | (u64{1} << L::FRACTION_BITS);
    return {c, static_cast<i32>(biased) + MIN_Q - 1, fraction == 0, (c & 1) == 0, fraction != 0};
}


// The shortest decimal of a finite non-zero float.
template <class F>
inline Decimal decimal_of(F v) {
    const Unpacked u = unpack(v);
    if (u.in_binade) [[likely]]
        return shortest_in_binade<F>(u.c, u.q, u.inclusive);
    return shortest<F>(u.c, u.q, u.lower_closer, u.inclusive);
}

}  // namespace quon::num::flt2dec::strategy::schubfach::detail
