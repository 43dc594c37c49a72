// The numeric steps of float parsing: the table of powers of ten as
// extended floats, the ratio set-up of the exact comparison, and the bound
// on the size of the exact computations.
#pragma once

#include "base/core/types.hpp"
#include "base/num/bignum/bignum.hpp"
#include "base/num/dec2flt/parse.hpp"
#include "base/num/diy_float/fp.hpp"

namespace quon::num::dec2flt {

// 10^e as an extended float for table::MIN_E <= e <= table::MAX_E; panics
// with "assertion failed: e >= table::MIN_E" below the table and with an
// index panic above it.
diy_float::Fp power_of_ten(i16 e);

// Prepares the ratio x / y = (x * 10^e) / (y * 2^k) with the common power of
// two removed, so that comparing x with y compares the two products.
void make_ratio(bignum::Big32x40& x, bignum::Big32x40& y, i16 e, i16 k);

// An upper bound on the decimal digits the exact algorithms handle for the
// decimal scaled by 10^e: integral and fractional length plus e when e >= 0,
// or plus 17 - e when e < 0.
u64 bound_intermediate_digits(const Decimal& decimal, i64 e);

}  // namespace quon::num::dec2flt
