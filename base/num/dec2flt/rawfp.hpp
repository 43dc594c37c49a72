// Raw access to the two float types for parsing: bit patterns, the exact
// integer decoding, and the small powers of ten every float holds exactly.
#pragma once

#include "base/core/types.hpp"
#include "base/panicking/entry.hpp"

namespace quon::num::dec2flt {

// A float as sig * 2^k, sign dropped.
struct Unpacked {
    u64 sig;
    i16 k;
    friend constexpr bool operator==(const Unpacked&, const Unpacked&) = default;
};

struct IntegerDecoded {
    u64 sig;
    i16 exp;
    i8 sign;  // +1 or -1
};

template <class F>
struct RawFloat;

template <>
struct RawFloat<double> {
    using Bits = u64;
    static constexpr unsigned SIG_BITS = 53;   // significand bits, hidden bit included
    static constexpr unsigned EXP_BITS = 11;
    static constexpr i16 MIN_K = -1074;        // ulp exponent of the subnormals and the smallest binade
    static constexpr i16 MAX_K = 971;          // ulp exponent of the largest binade
    static constexpr i16 BIAS_K = 1075;        // biased exponent - BIAS_K = k of a normal value
    static constexpr i32 MAX_DEC_EXP = 310;    // 10^(MAX_DEC_EXP - 1) is beyond the largest value
    static constexpr i32 MIN_DEC_EXP = -324;   // 10^MIN_DEC_EXP is below half the smallest subnormal
    static constexpr unsigned FAST_POW10_MAX = 22;
    static constexpr u64 FAST_SIG_MAX = u64{1} << 53;
};

template <>
struct RawFloat<float> {
    using Bits = u32;
    static constexpr unsigned SIG_BITS = 24;
    static constexpr unsigned EXP_BITS = 8;
    static constexpr i16 MIN_K = -149;
    static constexpr i16 MAX_K = 104;
    static constexpr i16 BIAS_K = 150;
    static constexpr i32 MAX_DEC_EXP = 40;
    static constexpr i32 MIN_DEC_EXP = -46;
    static constexpr unsigned FAST_POW10_MAX = 10;
    static constexpr u64 FAST_SIG_MAX = u64{1} << 24;
};

template <class F>
constexpr typename RawFloat<F>::Bits to_bits(F v) {
    return __builtin_bit_cast(typename RawFloat<F>::Bits, v);
}
template <class F>
constexpr F from_bits(typename RawFloat<F>::Bits bits) {
    return __builtin_bit_cast(F, bits);
}

// (significand, exponent, sign): significand = fraction + 2^(SIG_BITS - 1)
// for normal values, fraction * 2 for subnormals and zero; exponent =
// biased exponent - BIAS_K. Infinities and NaN decode like normal values
// with the largest biased exponent.
template <class F>
constexpr IntegerDecoded integer_decode(F v) {
    using R = RawFloat<F>;
    const u64 bits = to_bits(v);
    const i8 sign = (bits >> (R::SIG_BITS - 1 + R::EXP_BITS)) != 0 ? -1 : 1;
    const i32 biased = static_cast<i32>((bits >> (R::SIG_BITS - 1)) & ((1u << R::EXP_BITS) - 1));
    const u64 fraction = bits & ((u64{1} << (R::SIG_BITS - 1)) - 1);
    const u64 sig = biased == 0 ? fraction << 1 : fraction | (u64{1} << (R::SIG_BITS - 1));
    return {sig, static_cast<i16>(biased - R::BIAS_K), sign};
}

template <class F>
constexpr Unpacked unpack(F v) {
    const IntegerDecoded d = integer_decode(v);
    return {d.sig, d.exp};
}

// The integer converted with round-to-nearest, ties to even.
template <class F>
constexpr F from_int(u64 n) {
    return static_cast<F>(n);
}

// sig * 2^k for sig < 2^SIG_BITS and MIN_K <= k <= MAX_K with sig >=
// 2^(SIG_BITS - 1) unless k = MIN_K (a subnormal).
template <class F>
constexpr F encode_normal(u64 sig, i32 k) {
    using R = RawFloat<F>;
    using Bits = typename R::Bits;
    constexpr u64 HIDDEN = u64{1} << (R::SIG_BITS - 1);
    const u64 biased = sig >= HIDDEN ? static_cast<u64>(k - R::MIN_K + 1) : 0;
    return from_bits<F>(static_cast<Bits>((biased << (R::SIG_BITS - 1)) | (sig & (HIDDEN - 1))));
}

// Exactly representable powers of ten: 10^0 ... 10^10 as f32 and
// 10^0 ... 10^22 as f64. An index beyond the table is an index panic.
template <class F>
F short_fast_pow10(usize i);

template <>
inline float short_fast_pow10<float>(usize i) {
    static constexpr float TABLE[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    if (i >= 11) [[unlikely]]
        panicking::panic_bounds_check(i, 11);
    return TABLE[i];
}
template <>
inline double short_fast_pow10<double>(usize i) {
    static constexpr double TABLE[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (i >= 23) [[unlikely]]
        panicking::panic_bounds_check(i, 23);
    return TABLE[i];
}

}  // namespace quon::num::dec2flt
