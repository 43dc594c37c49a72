// The error values of integer parsing and integer narrowing, with their
// fixed texts.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/str/str.hpp"

namespace quon::num {

// Why an integer could not be parsed, in this order.
enum class IntErrorKind : u8 {
    Empty,         // the text was empty
    InvalidDigit,  // a byte that is not a digit of the radix, or a lone sign
    PosOverflow,   // the value is above the type's maximum
    NegOverflow,   // the value is below the type's minimum
    Zero,          // zero, parsed into a non-zero type
};

class ParseIntError {
public:
    constexpr explicit ParseIntError(IntErrorKind kind) : kind_(kind) {}
    constexpr IntErrorKind kind() const { return kind_; }
    friend constexpr bool operator==(ParseIntError, ParseIntError) = default;

private:
    IntErrorKind kind_;
};

// A narrowing or sign-changing integer conversion was out of range.
struct TryFromIntError {
    friend constexpr bool operator==(TryFromIntError, TryFromIntError) = default;
};

// The error texts; Display writes the same text through `Formatter::pad`.
str description(const ParseIntError& e);
str description(const TryFromIntError&);

}  // namespace quon::num

namespace quon::fmt {

template <>
struct Impl<num::IntErrorKind, Debug> {
    static Result fmt(const num::IntErrorKind& kind, Formatter& f);
};
template <>
struct Impl<num::ParseIntError, Display> {
    static Result fmt(const num::ParseIntError& e, Formatter& f);
};
// ParseIntError { kind: InvalidDigit }
template <>
struct Impl<num::ParseIntError, Debug> {
    static Result fmt(const num::ParseIntError& e, Formatter& f);
};
template <>
struct Impl<num::TryFromIntError, Display> {
    static Result fmt(const num::TryFromIntError& e, Formatter& f);
};
// TryFromIntError(())
template <>
struct Impl<num::TryFromIntError, Debug> {
    static Result fmt(const num::TryFromIntError& e, Formatter& f);
};

}  // namespace quon::fmt
