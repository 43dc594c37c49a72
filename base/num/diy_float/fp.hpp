// `Fp`: an extended float with a 64-bit significand and a 16-bit binary
// exponent, the working type of the fast conversion algorithms (Grisu for
// formatting, the extended-float step of parsing). The value is f * 2^e; a
// normalized `Fp` has the top bit of f set.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"

namespace quon::num::diy_float {

struct Fp {
    u64 f;
    i16 e;

    // The top 64 bits of the 128-bit product, rounded to nearest (ties up),
    // from four 32 x 32 -> 64 products.
    constexpr Fp mul(const Fp& other) const {
        constexpr u64 MASK = 0xFFFFFFFFull;
        const u64 a = f >> 32, b = f & MASK;
        const u64 c = other.f >> 32, d = other.f & MASK;
        const u64 ac = a * c, bc = b * c, ad = a * d, bd = b * d;
        const u64 tmp = (bd >> 32) + (ad & MASK) + (bc & MASK) + (1ull << 31);
        return Fp{ac + (ad >> 32) + (bc >> 32) + (tmp >> 32), static_cast<i16>(e + other.e + 64)};
    }

    // Shifts f left until its top bit is set; f must be non-zero.
    constexpr Fp normalize() const {
        const int shift = __builtin_clzll(f);
        return Fp{f << shift, static_cast<i16>(e - shift)};
    }

    // The same value with exponent `target`, which must not exceed e by 64 or
    // more and must not cost any bits of f. Panics with "assertion failed:
    // edelta >= 0" for a larger target exponent, "assertion failed: edelta <
    // 64" for a shift past the significand, and the equality assertion when
    // set bits would be shifted out.
    Fp normalize_to(i16 target) const {
        const i32 edelta = e - target;
        if (edelta < 0 || edelta >= 64 || ((f << edelta) >> edelta) != f) [[unlikely]]
            normalize_to_failed(target);
        return Fp{f << edelta, target};
    }

private:
    [[noreturn, gnu::cold]] void normalize_to_failed(i16 target) const;

public:

    friend constexpr bool operator==(const Fp& a, const Fp& b) { return a.f == b.f && a.e == b.e; }
};

}  // namespace quon::num::diy_float

namespace quon::fmt {

// Debug: `Fp { f: .., e: .. }`.
template <>
struct Impl<quon::num::diy_float::Fp, Debug> {
    static Result fmt(const quon::num::diy_float::Fp& v, Formatter& f);
};

}  // namespace quon::fmt
