// Text to integer: every width from 8 to 128 bits, signed and unsigned, in
// any radix from 2 to 36.
//
// The text is an optional sign followed by at least one digit and nothing
// else: no whitespace, no separators, no radix prefix. A leading '+' is
// accepted for every type, a leading '-' only for signed types. Digits are
// '0'-'9' and, above radix 10, the letters of either case for 10 to 35;
// leading zeros are fine. The first byte that fails decides the error:
//
//     from_str_radix<u8>("255", 10)  -> 255
//     from_str_radix<u8>("256", 10)  -> PosOverflow
//     from_str_radix<i8>("-129", 10) -> NegOverflow
//     from_str_radix<u8>("256x", 10) -> PosOverflow   (the overflow comes first)
//     from_str_radix<u8>("x256", 10) -> InvalidDigit
//     from_str_radix<u8>("", 10)     -> Empty;  "+" or "-" alone -> InvalidDigit
//
// Parsing allocates nothing and reads each byte once.
#pragma once

#include "base/core/types.hpp"
#include "base/num/error.hpp"
#include "base/num/int_traits.hpp"
#include "base/result/result.hpp"
#include "base/str/str.hpp"

namespace quon::num {

// Panics with "from_str_radix_int: must lie in the range `[2, 36]` - found
// {radix}" when the radix is outside 2..=36.
template <Integer T>
Result<T, ParseIntError> from_str_radix(str text, u32 radix);

namespace detail {
template <Integer T>
Result<T, ParseIntError> from_str_decimal(str text);
}

// The from-text conversion of an integer type: `from_str_radix(text, 10)`,
// through an instance specialised for radix 10. Up to four plain digits
// (two for the 8-bit types, which is where they cannot overflow) are parsed
// right at the call; everything else goes to the out-of-line instance.
template <Integer T>
inline Result<T, ParseIntError> from_str(str text) {
    constexpr usize INLINE_DIGITS = sizeof(T) == 1 ? 2 : 4;
    const usize len = text.len();
    if (len - 1 < INLINE_DIGITS) {
        const u8* p = text.bytes();
        u32 acc = 0;
        usize i = 0;
        for (; i < len; ++i) {
            const u32 d = static_cast<u32>(p[i]) - '0';
            if (d > 9) break;
            acc = acc * 10 + d;
        }
        if (i == len) return Ok(static_cast<T>(acc));
    }
    return detail::from_str_decimal<T>(text);
}

}  // namespace quon::num
