// Conversions between characters (Unicode scalar values, carried in a
// char32_t) and integers, digits and text, with their error values.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"
#include "base/str/str.hpp"

namespace quon::chars {

// An integer that is not a Unicode scalar value (above U+10FFFF, or a
// surrogate U+D800..U+DFFF).
struct CharTryFromError {
    friend constexpr bool operator==(CharTryFromError, CharTryFromError) = default;
};

enum class CharErrorKind : u8 { EmptyString, TooManyChars };

// A text that is not exactly one character.
class ParseCharError {
public:
    constexpr explicit ParseCharError(CharErrorKind kind) : kind_(kind) {}
    constexpr CharErrorKind kind() const { return kind_; }
    friend constexpr bool operator==(ParseCharError, ParseCharError) = default;

private:
    CharErrorKind kind_;
};

str description(const CharTryFromError&);
str description(const ParseCharError& e);

constexpr bool is_scalar_value(u32 i) { return i < 0xD800 || (i > 0xDFFF && i <= 0x10FFFF); }

// The character with code `i`, if `i` is a Unicode scalar value.
constexpr Option<char32_t> from_u32(u32 i) {
    if (!is_scalar_value(i)) return None;
    return Some(static_cast<char32_t>(i));
}
// The caller guarantees that `i` is a Unicode scalar value.
constexpr char32_t from_u32_unchecked(u32 i) { return static_cast<char32_t>(i); }
// The character from an integer: `CharTryFromError` unless a scalar value.
constexpr Result<char32_t, CharTryFromError> try_from_u32(u32 i) {
    if (!is_scalar_value(i)) return Err(CharTryFromError{});
    return Ok(static_cast<char32_t>(i));
}
// Every byte is a character: U+0000 to U+00FF.
constexpr char32_t from_u8(u8 byte) { return static_cast<char32_t>(byte); }
// The code of a character.
constexpr u32 to_u32(char32_t c) { return static_cast<u32>(c); }

// The character of digit `num` in `radix`: '0'-'9', then 'a'-'z'; None
// when num >= radix. Panics with "from_digit: radix is too high (maximum 36)"
// when radix > 36.
Option<char32_t> from_digit(u32 num, u32 radix);
// The value of `c` as a digit in `radix`: '0'-'9', then the letters of
// either case; None when it is not one. Panics with "to_digit: radix is too
// high (maximum 36)" when radix > 36.
Option<u32> to_digit(char32_t c, u32 radix);
inline bool is_digit(char32_t c, u32 radix) { return to_digit(c, radix).is_some(); }

// The only character of `text`: `EmptyString` for an empty text,
// `TooManyChars` for more than one character.
Result<char32_t, ParseCharError> from_str(str text);

}  // namespace quon::chars

namespace quon::fmt {

template <>
struct Impl<chars::CharTryFromError, Display> {
    static Result fmt(const chars::CharTryFromError& e, Formatter& f);
};
// CharTryFromError(())
template <>
struct Impl<chars::CharTryFromError, Debug> {
    static Result fmt(const chars::CharTryFromError& e, Formatter& f);
};
template <>
struct Impl<chars::CharErrorKind, Debug> {
    static Result fmt(const chars::CharErrorKind& kind, Formatter& f);
};
template <>
struct Impl<chars::ParseCharError, Display> {
    static Result fmt(const chars::ParseCharError& e, Formatter& f);
};
// ParseCharError { kind: EmptyString }
template <>
struct Impl<chars::ParseCharError, Debug> {
    static Result fmt(const chars::ParseCharError& e, Formatter& f);
};

}  // namespace quon::fmt
