// Float-to-decimal conversion: the renderers that turn a float into a
// `fmt::Formatted` value (a sign and a short list of parts) in shortest or
// exact mode, fixed or exponential notation.
//
// Digit generators produce digits d1 d2 ... dn (d1 not '0') and an exponent
// k meaning 0.d1d2...dn * 10^k. Nothing here allocates: the digit buffer and
// the part array belong to the caller.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/formatted.hpp"
#include "base/num/flt2dec/decoder.hpp"
#include "base/option/option.hpp"
#include "base/panicking/assert.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"

namespace quon::num::flt2dec {

using fmt::Formatted;
using fmt::Part;

// The most digits a shortest representation of an f64 can have.
inline constexpr usize MAX_SIG_DIGITS = 17;

// What a digit generator returns: the digits (in the caller's buffer; a
// prefix of it for the generators that take a `Decoded`) and the decimal
// exponent. Small enough to travel in registers.
struct Digits {
    u8* data;
    u32 len;
    i16 exp;

    constexpr Digits() : data(nullptr), len(0), exp(0) {}
    constexpr Digits(Slice<u8> d, i16 e) : data(d.data()), len(static_cast<u32>(d.len())), exp(e) {}
    constexpr Slice<u8> digits() const { return Slice<u8>(data, len); }
};

// The sign policies.
enum class Sign : u8 {
    Minus,         // "-" for negative non-zero values only
    MinusRaw,      // "-" for every negative value, negative zero included
    MinusPlus,     // "-" or "+" for non-zero values; "+" for any zero
    MinusPlusRaw,  // "-" or "+" by the sign bit, zero included
};

// The sign text for a decoded value; NaN never gets a sign.
str determine_sign(Sign sign, const FullDecoded& decoded, bool negative);

// Increments the decimal digit string by one unit in its last place. Returns
// None when the length is unchanged; otherwise the digits become 1 followed
// by zeros and the extra digit to append is returned ('0', or '1' for an
// empty string), and the caller adds 1 to the exponent.
Option<u8> round_up(Slice<u8> digits);

// An upper bound on the number of digits the exact modes can produce for a
// value mant * 2^exp: 21 + ((exp < 0 ? -12 : 5) * exp) / 16.
constexpr usize estimate_max_buf_len(i16 exp) {
    const i32 factor = exp < 0 ? -12 : 5;
    return 21 + (static_cast<usize>(factor * exp) >> 4);
}

// Fixed notation of 0.digits * 10^exp with at least `frac_digits` fractional
// digits; uses up to 4 parts.
Slice<const Part> digits_to_dec_str(Slice<const u8> digits, i16 exp, usize frac_digits, Slice<Part> parts);

// Exponential notation of 0.digits * 10^exp with at least `min_ndigits`
// significant digits ("e" or "E" when `upper`); uses up to 6 parts.
Slice<const Part> digits_to_exp_str(Slice<const u8> digits, i16 exp, usize min_ndigits, bool upper,
                                    Slice<Part> parts);

// Internals of the renderers below (not part of the interface).
namespace detail {
// "NaN" or "inf" for the non-finite kinds.
Formatted special(FullDecoded::Kind kind, str sign, Slice<Part> parts);
// "0." and `frac_digits` zeros, or "0".
Formatted zero_fixed(str sign, usize frac_digits, Slice<Part> parts);
inline Part text(const char* s, usize len) { return Part::copy(reinterpret_cast<const u8*>(s), len); }
}  // namespace detail

// Shortest fixed notation with at least `frac_digits` fractional digits.
// `format_shortest(decoded, buf)` is the digit generator. Needs 4 parts and
// MAX_SIG_DIGITS buffer bytes.
template <class F, class Gen>
Formatted to_shortest_str(Gen format_shortest, F v, Sign sign, usize frac_digits, Slice<u8> buf,
                          Slice<Part> parts) {
    QUON_ASSERT(parts.len() >= 4);
    QUON_ASSERT(buf.len() >= MAX_SIG_DIGITS);
    const DecodedFloat d = decode(v);
    const str s = determine_sign(sign, d.full, d.negative);
    switch (d.full.kind) {
        case FullDecoded::Kind::Finite: {
            const Digits g = format_shortest(d.full.finite, buf);
            return Formatted{s, digits_to_dec_str(g.digits(), g.exp, frac_digits, parts)};
        }
        case FullDecoded::Kind::Zero:
            return detail::zero_fixed(s, frac_digits, parts);
        default:
            return detail::special(d.full.kind, s, parts);
    }
}

// Shortest notation: fixed when the visible exponent (exp - 1) lies in
// [lo, hi), exponential otherwise. Needs 6 parts and MAX_SIG_DIGITS bytes.
template <class F, class Gen>
Formatted to_shortest_exp_str(Gen format_shortest, F v, Sign sign, i16 lo, i16 hi, bool upper, Slice<u8> buf,
                              Slice<Part> parts) {
    QUON_ASSERT(parts.len() >= 6);
    QUON_ASSERT(buf.len() >= MAX_SIG_DIGITS);
    if (!(lo <= hi)) [[unlikely]]
        panicking::panic("assertion failed: dec_bounds.0 <= dec_bounds.1");
    const DecodedFloat d = decode(v);
    const str s = determine_sign(sign, d.full, d.negative);
    switch (d.full.kind) {
        case FullDecoded::Kind::Finite: {
            const Digits g = format_shortest(d.full.finite, buf);
            const i32 vis_exp = g.exp - 1;
            if (lo <= vis_exp && vis_exp < hi) return Formatted{s, digits_to_dec_str(g.digits(), g.exp, 0, parts)};
            return Formatted{s, digits_to_exp_str(g.digits(), g.exp, 0, upper, parts)};
        }
        case FullDecoded::Kind::Zero:
            parts[0] = (lo <= 0 && 0 < hi) ? detail::text("0", 1) : detail::text(upper ? "0E0" : "0e0", 3);
            return Formatted{s, Slice<const Part>(parts.data(), 1)};
        default:
            return detail::special(d.full.kind, s, parts);
    }
}

// Exact exponential notation with `ndigits` significant digits, correctly
// rounded. `format_exact(decoded, buf, limit)` is the digit generator. Needs
// 6 parts and a buffer of `ndigits` bytes or of `estimate_max_buf_len` bytes.
template <class F, class Gen>
Formatted to_exact_exp_str(Gen format_exact, F v, Sign sign, usize ndigits, bool upper, Slice<u8> buf,
                           Slice<Part> parts) {
    QUON_ASSERT(parts.len() >= 6);
    QUON_ASSERT(ndigits > 0);
    const DecodedFloat d = decode(v);
    const str s = determine_sign(sign, d.full, d.negative);
    switch (d.full.kind) {
        case FullDecoded::Kind::Finite: {
            const usize maxlen = estimate_max_buf_len(d.full.finite.exp);
            QUON_ASSERT(buf.len() >= ndigits || buf.len() >= maxlen);
            const usize trunc = ndigits < maxlen ? ndigits : maxlen;
            const Digits g = format_exact(d.full.finite, buf.slice_unchecked(0, trunc), i16{-32768});
            return Formatted{s, digits_to_exp_str(g.digits(), g.exp, ndigits, upper, parts)};
        }
        case FullDecoded::Kind::Zero:
            if (ndigits > 1) {
                parts[0] = detail::text("0.", 2);
                parts[1] = Part::zero(ndigits - 1);
                parts[2] = detail::text(upper ? "E0" : "e0", 2);
                return Formatted{s, Slice<const Part>(parts.data(), 3)};
            }
            parts[0] = detail::text(upper ? "0E0" : "0e0", 3);
            return Formatted{s, Slice<const Part>(parts.data(), 1)};
        default:
            return detail::special(d.full.kind, s, parts);
    }
}

// Exact fixed notation with exactly `frac_digits` fractional digits,
// correctly rounded. Needs 4 parts and `estimate_max_buf_len` buffer bytes.
// A finite value too small to show a digit prints like zero but keeps its
// sign (-0.0001 with one fractional digit is "-0.0").
template <class F, class Gen>
Formatted to_exact_fixed_str(Gen format_exact, F v, Sign sign, usize frac_digits, Slice<u8> buf,
                             Slice<Part> parts) {
    QUON_ASSERT(parts.len() >= 4);
    const DecodedFloat d = decode(v);
    const str s = determine_sign(sign, d.full, d.negative);
    switch (d.full.kind) {
        case FullDecoded::Kind::Finite: {
            const usize maxlen = estimate_max_buf_len(d.full.finite.exp);
            QUON_ASSERT(buf.len() >= maxlen);
            const i16 limit = frac_digits < 0x8000 ? static_cast<i16>(-static_cast<i32>(frac_digits)) : i16{-32768};
            const Digits g = format_exact(d.full.finite, buf.slice_unchecked(0, maxlen), limit);
            if (g.exp <= limit) return detail::zero_fixed(s, frac_digits, parts);
            return Formatted{s, digits_to_dec_str(g.digits(), g.exp, frac_digits, parts)};
        }
        case FullDecoded::Kind::Zero:
            return detail::zero_fixed(s, frac_digits, parts);
        default:
            return detail::special(d.full.kind, s, parts);
    }
}

}  // namespace quon::num::flt2dec

namespace quon::fmt {

// Debug of the sign policy and of a part: by variant name, `Zero(..)`,
// `Num(..)`, `Copy(..)` (the copied bytes as a list of numbers).
template <>
struct Impl<quon::num::flt2dec::Sign, Debug> {
    static Result fmt(const quon::num::flt2dec::Sign& s, Formatter& f);
};
template <>
struct Impl<Part, Debug> {
    static Result fmt(const Part& p, Formatter& f);
};

}  // namespace quon::fmt
