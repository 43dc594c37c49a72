// Decoding of a binary float into the exact integer form the digit
// generators work on.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"

namespace quon::num::flt2dec {

// A finite non-zero value mant * 2^exp. Every real number strictly between
// (mant - minus) * 2^exp and (mant + plus) * 2^exp rounds to this float, and
// the two bounds themselves do too when `inclusive` is set.
struct Decoded {
    u64 mant;
    u64 minus;
    u64 plus;
    i16 exp;
    bool inclusive;

    friend constexpr bool operator==(const Decoded&, const Decoded&) = default;
};

struct FullDecoded {
    enum class Kind : u8 { Nan, Infinite, Zero, Finite };
    Kind kind;
    Decoded finite;  // meaningful for `Finite` only

    static constexpr FullDecoded nan() { return {Kind::Nan, {}}; }
    static constexpr FullDecoded infinite() { return {Kind::Infinite, {}}; }
    static constexpr FullDecoded zero() { return {Kind::Zero, {}}; }
    static constexpr FullDecoded of(const Decoded& d) { return {Kind::Finite, d}; }

    friend constexpr bool operator==(const FullDecoded& a, const FullDecoded& b) {
        return a.kind == b.kind && (a.kind != Kind::Finite || a.finite == b.finite);
    }
};

// The sign bit and the decoded value.
struct DecodedFloat {
    bool negative;
    FullDecoded full;
};

// The bit layout of the two float types.
template <class F>
struct FloatLayout;
template <>
struct FloatLayout<double> {
    using Bits = u64;
    static constexpr unsigned FRACTION_BITS = 52;
    static constexpr unsigned EXPONENT_BITS = 11;
    static constexpr i16 MIN_EXP_BIASED = -1075;  // exponent of the subnormals, scaled by 2
};
template <>
struct FloatLayout<float> {
    using Bits = u32;
    static constexpr unsigned FRACTION_BITS = 23;
    static constexpr unsigned EXPONENT_BITS = 8;
    static constexpr i16 MIN_EXP_BIASED = -150;
};

template <class F>
constexpr DecodedFloat decode(F v) {
    using L = FloatLayout<F>;
    using Bits = typename L::Bits;
    const Bits bits = __builtin_bit_cast(Bits, v);
    const bool negative = (bits >> (L::FRACTION_BITS + L::EXPONENT_BITS)) != 0;
    const u64 fraction = bits & ((Bits{1} << L::FRACTION_BITS) - 1);
    const u32 biased = static_cast<u32>((bits >> L::FRACTION_BITS) & ((1u << L::EXPONENT_BITS) - 1));
    constexpr u32 ALL_ONES = (1u << L::EXPONENT_BITS) - 1;
    constexpr u64 HIDDEN = u64{1} << L::FRACTION_BITS;

    if (biased == ALL_ONES) return {negative, fraction == 0 ? FullDecoded::infinite() : FullDecoded::nan()};
    if (biased == 0) {
        if (fraction == 0) return {negative, FullDecoded::zero()};
        // Subnormal: neighbours are evenly spaced, scaled like the normal case.
        const u64 mant = fraction << 1;
        return {negative, FullDecoded::of({mant, 1, 1, L::MIN_EXP_BIASED, (mant & 1) == 0})};
    }
    const u64 m = fraction | HIDDEN;
    const bool even = (m & 1) == 0;
    const i16 e = static_cast<i16>(static_cast<i32>(biased) + L::MIN_EXP_BIASED);
    if (m == HIDDEN) {
        // The smallest significand of a binade: the lower neighbour is half
        // as far away as the upper one.
        return {negative, FullDecoded::of({m << 2, 1, 2, static_cast<i16>(e - 2), even})};
    }
    return {negative, FullDecoded::of({m << 1, 1, 1, static_cast<i16>(e - 1), even})};
}

}  // namespace quon::num::flt2dec

namespace quon::fmt {

// Debug: `Decoded { mant: .., minus: .., plus: .., exp: .., inclusive: .. }`;
// `FullDecoded` by variant name, `Finite(Decoded { .. })` for a finite value.
template <>
struct Impl<quon::num::flt2dec::Decoded, Debug> {
    static Result fmt(const quon::num::flt2dec::Decoded& d, Formatter& f);
};
template <>
struct Impl<quon::num::flt2dec::FullDecoded, Debug> {
    static Result fmt(const quon::num::flt2dec::FullDecoded& d, Formatter& f);
};

}  // namespace quon::fmt
