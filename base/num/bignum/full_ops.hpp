// `FullOps`: the carrying digit arithmetic the big integers are built from,
// for the digit types u8, u16 and u32. Each operation works in twice the
// digit width, so no information is lost.
#pragma once

#include "base/core/types.hpp"
#include "base/panicking/entry.hpp"

namespace quon::num::bignum {

template <class D>
struct FullOps;

// One definition for every digit type: W is the digit width and `Wide` a type
// of at least twice that width.
template <class D, class Wide>
struct FullOpsImpl {
    static constexpr unsigned W = sizeof(D) * 8;

    struct Pair {
        D high;
        D low;
    };
    struct QuotRem {
        D quot;
        D rem;
    };
    struct CarrySum {
        bool carry;
        D sum;
    };

    // sum = a + b + carry modulo 2^W, and whether that overflowed.
    static constexpr CarrySum full_add(D a, D b, bool carry) {
        const Wide s = static_cast<Wide>(a) + static_cast<Wide>(b) + (carry ? 1 : 0);
        return {static_cast<bool>(s >> W), static_cast<D>(s)};
    }
    // a * b + carry in 2W bits.
    static constexpr Pair full_mul(D a, D b, D carry) {
        const Wide p = static_cast<Wide>(a) * static_cast<Wide>(b) + static_cast<Wide>(carry);
        return {static_cast<D>(p >> W), static_cast<D>(p)};
    }
    // a * b + addend + carry in 2W bits (cannot overflow: (2^W-1)^2 + 2(2^W-1) < 2^2W).
    static constexpr Pair full_mul_add(D a, D b, D addend, D carry) {
        const Wide p = static_cast<Wide>(a) * static_cast<Wide>(b) + static_cast<Wide>(addend) +
                       static_cast<Wide>(carry);
        return {static_cast<D>(p >> W), static_cast<D>(p)};
    }
    // Quotient and remainder of (borrow * 2^W + a) / divisor; requires borrow < divisor.
    static QuotRem full_div_rem(D a, D divisor, D borrow) {
        if (divisor == 0) [[unlikely]]
            panicking::panic("attempt to divide by zero");
        const Wide lhs = (static_cast<Wide>(borrow) << W) | static_cast<Wide>(a);
        const Wide d = static_cast<Wide>(divisor);
        return {static_cast<D>(lhs / d), static_cast<D>(lhs % d)};
    }
};

template <>
struct FullOps<u8> : FullOpsImpl<u8, u32> {};
template <>
struct FullOps<u16> : FullOpsImpl<u16, u32> {};
template <>
struct FullOps<u32> : FullOpsImpl<u32, u64> {};

}  // namespace quon::num::bignum
