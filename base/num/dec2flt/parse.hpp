// The syntax of decimal float literals: the sign, and the split of the rest
// into integral digits, fractional digits and a decimal exponent.
//
// Accepted after the sign: digits, optionally "." and digits, optionally an
// exponent ("e" or "E", an optional "+" or "-", at least one digit), with at
// least one digit before or after the point. So 1. and .5 and 1e5 and 1.e5
// and 1E+05 are valid; the empty text, ".", e5, .e5, 1e, 1e+, 1.5x and 1e5.0
// are not.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"

namespace quon::num::dec2flt {

enum class Sign : u8 { Positive, Negative };

struct SignAndRest {
    Sign sign;
    str rest;
};

// A leading "+" or "-" and the rest of the text; the text must not be empty
// (index panic otherwise).
SignAndRest extract_sign(str text);

// The value is the digits of integral and fractional read as one integer,
// times 10^(exp - fractional.len()): 12.5e-3 is 125 x 10^-4.
struct Decimal {
    Slice<const u8> integral;
    Slice<const u8> fractional;
    i64 exp;
};

struct ParseResult {
    enum class Kind : u8 {
        Valid,
        ShortcutToInf,   // an exponent of 18 or more significant digits, positive
        ShortcutToZero,  // the same, negative
        Invalid,
    };
    Kind kind;
    Decimal decimal;  // meaningful for `Valid` only
};

// Checks the syntax of a text without its sign and splits it.
ParseResult parse_decimal(str text);

}  // namespace quon::num::dec2flt
