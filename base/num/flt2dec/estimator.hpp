// The decimal scaling estimate shared by the exact digit generators.
#pragma once

#include "base/core/types.hpp"

namespace quon::num::flt2dec::estimator {

// For mant * 2^exp (mant > 0), the smallest k with mant * 2^exp <= 10^k, or
// one less: floor((nbits + exp) * log10 2) with nbits the bit length of
// mant - 1 and log10 2 taken as 1292913986 / 2^32. Computed in 64 bits, since
// the product does not fit 32.
constexpr i16 estimate_scaling_factor(u64 mant, i16 exp) {
    const i64 nbits = mant <= 1 ? 0 : 64 - __builtin_clzll(mant - 1);
    return static_cast<i16>(((nbits + exp) * i64{1292913986}) >> 32);
}

}  // namespace quon::num::flt2dec::estimator
