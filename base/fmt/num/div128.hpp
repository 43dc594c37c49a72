// Exact division of a 128-bit value by a 64-bit constant without the
// compiler's software 128-bit division.
//
// The core is the 2-by-1 division with a precomputed reciprocal of Möller and
// Granlund ("Improved division by invariant integers", IEEE Trans. Computers,
// 2011, algorithm 4): for a divisor d with its top bit set and a two-word
// dividend whose high word is below d, one 64x64->128 multiplication, one
// low multiplication and at most two corrections give quotient and remainder.
// Other divisors are first shifted up to set the top bit (normalised).
#pragma once

#include "base/core/types.hpp"

namespace quon::fmt::int_fmt {

template <class Q>
struct DivRem {
    Q quot;
    u64 rem;
};

namespace detail {

constexpr unsigned leading_zeros(u64 x) {
    unsigned n = 0;
    while (!(x & (u64{1} << 63))) {
        x <<= 1;
        ++n;
    }
    return n;
}

// (u1:u0) / d for a normalised d (top bit set), u1 < d; v is the reciprocal
// floor((2^128 - 1) / d) - 2^64.
inline DivRem<u64> div_2by1(u64 u1, u64 u0, u64 d, u64 v) {
    const u128 p = static_cast<u128>(v) * u1 + ((static_cast<u128>(u1) << 64) | u0);
    u64 q1 = static_cast<u64>(p >> 64) + 1;
    const u64 q0 = static_cast<u64>(p);
    u64 r = u0 - q1 * d;
    if (r > q0) {
        --q1;
        r += d;
    }
    if (r >= d) [[unlikely]] {
        ++q1;
        r -= d;
    }
    return {q1, r};
}

}  // namespace detail

// Quotient and remainder of n / D for a constant D > 0.
template <u64 D>
inline DivRem<u128> div_rem(u128 n) {
    static_assert(D != 0);
    constexpr unsigned S = detail::leading_zeros(D);
    constexpr u64 DN = D << S;
    constexpr u64 V = static_cast<u64>(~u128{0} / DN - (u128{1} << 64));

    const u64 hi = static_cast<u64>(n >> 64);
    const u64 lo = static_cast<u64>(n);
    // The high word on its own: a native 64-bit division (by a constant, so
    // the compiler makes it a multiplication), leaving a remainder below D.
    const u64 q_hi = hi / D;
    const u64 r_hi = hi % D;
    u64 u1 = r_hi << S;
    u64 u0 = lo;
    if constexpr (S != 0) {
        u1 |= lo >> (64 - S);
        u0 = lo << S;
    }
    const DivRem<u64> low = detail::div_2by1(u1, u0, DN, V);
    return {(static_cast<u128>(q_hi) << 64) | low.quot, low.rem >> S};
}

}  // namespace quon::fmt::int_fmt
