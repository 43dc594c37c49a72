// Dragon: exact digit generation with big integers, after Steele and White's
// "How to Print Floating-Point Numbers Accurately" (Dragon4) with the
// scaling-factor estimate of Burger and Dybvig. Slow but always right; used
// where Grisu cannot decide.
#pragma once

#include "base/core/types.hpp"
#include "base/num/bignum/bignum.hpp"
#include "base/num/flt2dec/decoder.hpp"
#include "base/num/flt2dec/flt2dec.hpp"
#include "base/slice/slice.hpp"

namespace quon::num::flt2dec::strategy::dragon {

using bignum::Big32x40;

// 10^0 ... 10^9 and 2 * 10^0 ... 2 * 10^9 as single digits.
extern const u32 POW10[10];
extern const u32 TWOPOW10[10];
// 10^16 ... 10^256 as little-endian 32-bit digits.
extern const u32 POW10TO16[2];
extern const u32 POW10TO32[4];
extern const u32 POW10TO64[7];
extern const u32 POW10TO128[14];
extern const u32 POW10TO256[27];

// x * 10^n for n < 512.
Big32x40& mul_pow10(Big32x40& x, usize n);

// The shortest digits that read back to the same float, the closest to the
// exact value among them (ties go up). Needs MAX_SIG_DIGITS buffer bytes.
Digits format_shortest(const Decoded& d, Slice<u8> buf);

// The exact value correctly rounded (ties to an even last digit) to
// buf.len() digits or to the decimal position `limit` (digits at 10^limit
// and above), whichever gives fewer digits; -32768 means no position limit.
Digits format_exact(const Decoded& d, Slice<u8> buf, i16 limit);

}  // namespace quon::num::flt2dec::strategy::dragon
