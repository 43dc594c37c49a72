// Grisu: fast digit generation in 64-bit integer arithmetic with a table of
// cached powers of ten, after Florian Loitsch's "Printing Floating-Point
// Numbers Quickly and Accurately with Integers" (Grisu3). Each `_opt`
// generator returns None where its error bounds cannot guarantee the correct
// digits; the plain generators then fall back to Dragon.
#pragma once

#include "base/core/types.hpp"
#include "base/num/diy_float/fp.hpp"
#include "base/num/flt2dec/decoder.hpp"
#include "base/num/flt2dec/flt2dec.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"

namespace quon::num::flt2dec::strategy::grisu {

using diy_float::Fp;

// 10^k as an extended float: f * 2^e ~ 10^k, f with its top bit set.
struct CachedPower {
    u64 f;
    i16 e;
    i16 k;
};

// k = -308, -300, ..., 332.
extern const CachedPower CACHED_POW10[81];
inline constexpr i16 CACHED_POW10_FIRST_E = -1087;
inline constexpr i16 CACHED_POW10_LAST_E = 1039;

// The scaled values' exponent is kept in [ALPHA, GAMMA], so that their
// integral part is below 2^32.
inline constexpr i16 ALPHA = -60;
inline constexpr i16 GAMMA = -32;

struct Cached {
    i16 minusk;  // -k: the scaled value is v * 10^-k
    Fp power;
};

// A cached power whose exponent e satisfies alpha <= e <= gamma.
Cached cached_power(i16 alpha, i16 gamma);

struct Pow10 {
    u8 kappa;
    u32 ten_kappa;
};
// The largest power of ten not above x (x > 0), and its exponent.
Pow10 max_pow10_no_more_than(u32 x);

Option<Digits> format_shortest_opt(const Decoded& d, Slice<u8> buf);
Option<Digits> format_exact_opt(const Decoded& d, Slice<u8> buf, i16 limit);

// Grisu, or Dragon where Grisu gives up.
Digits format_shortest(const Decoded& d, Slice<u8> buf);
Digits format_exact(const Decoded& d, Slice<u8> buf, i16 limit);

}  // namespace quon::num::flt2dec::strategy::grisu
