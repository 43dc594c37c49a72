/*
 * Scales both sides of the exact comparison in place, so that it needs no division. A power of ten
 * is applied as 5^n and 2^n separately, which lets twos shared by both sides drop out before the
 * numbers grow.
 */
#include "base/num/dec2flt/algorithm.hpp"

#include "base/num/dec2flt/table.hpp"
#include "base/panicking/assert.hpp"

namespace quon::num::dec2flt {

diy_float::Fp power_of_ten(i16 e) {
    QUON_ASSERT(e >= table::MIN_E);
    // The assertion above keeps this difference from going negative, where the cast would wrap to
    // a huge index.
    const usize i = static_cast<usize>(e - table::MIN_E);
    if (i >= 611) [[unlikely]]
        panicking::panic_bounds_check(i, 611);
    return diy_float::Fp{table::POWERS_MANT[i], table::POWERS_EXP[i]};
}

void make_ratio(bignum::Big32x40& x, bignum::Big32x40& y, i16 e, i16 k) {
    const usize e_abs = static_cast<usize>(e < 0 ? -static_cast<i32>(e) : e);
    const usize k_abs = static_cast<usize>(k < 0 ? -static_cast<i32>(k) : k);
    const usize common = e_abs < k_abs ? e_abs : k_abs;
    if (e >= 0) {
        // Both sides gain twos, so the smaller count cancels: e = 3, k = 5 leaves x * 125 against
        // y * 4.
        if (k >= 0) {
            // x = f * 10^e, y = m * 2^k
            x.mul_pow5(e_abs).mul_pow2(e_abs - common);
            y.mul_pow2(k_abs - common);
        } else {
            // x = f * 10^e * 2^|k|, y = m
            x.mul_pow5(e_abs).mul_pow2(e_abs + k_abs);
        }
    } else if (k >= 0) {
        // x = f, y = m * 10^|e| * 2^k
        y.mul_pow5(e_abs).mul_pow2(e_abs + k_abs);
    } else {
        // x = f * 2^|k|, y = m * 10^|e|
        x.mul_pow2(k_abs - common);
        y.mul_pow5(e_abs).mul_pow2(e_abs - common);
    }
}

u64 bound_intermediate_digits(const Decimal& decimal, i64 e) {
    const u64 len = decimal.integral.len() + decimal.fractional.len();
    if (e >= 0) return len + static_cast<u64>(e);
    return len + static_cast<u64>(17 - e);
}

}  // namespace quon::num::dec2flt
