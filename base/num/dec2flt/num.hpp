// Exact big-integer helpers of float parsing.
#pragma once

#include "base/core/types.hpp"
#include "base/num/bignum/bignum.hpp"
#include "base/num/diy_float/fp.hpp"
#include "base/slice/slice.hpp"

namespace quon::num::dec2flt {

using bignum::Big32x40;
using diy_float::Fp;

// The digits of integral followed by those of fractional, read as one
// decimal integer (ASCII digits; the caller checked the syntax).
Big32x40 digits_to_big(Slice<const u8> integral, Slice<const u8> fractional);

// The value of x, which must have fewer than 64 bits.
u64 to_u64(const Big32x40& x);

// Bits end - 1 down to start of x as an integer (end - start <= 64).
u64 get_bits(const Big32x40& x, usize start, usize end);

enum class Ordering : i8 { Less = -1, Equal = 0, Greater = 1 };

// The bits of x below position p against half a unit at p.
Ordering compare_with_half_ulp(const Big32x40& x, usize p);

// The extended float nearest to x (non-zero), ties to even.
Fp big_to_fp(const Big32x40& x);

}  // namespace quon::num::dec2flt
