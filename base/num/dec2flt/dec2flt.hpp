// Parsing decimal text into f32 (`float`) and f64 (`double`).
//
// `from_str<F>(text)` returns the float nearest to the decimal value of the
// text (ties to even), however many digits it has. Accepted: an optional
// "+" or "-", then digits with an optional point and exponent (see
// parse.hpp), or one of the words "inf", "infinity" and "nan" in any case.
// Values beyond the range give an infinity, values below half the smallest
// subnormal a zero, both with the text's sign. The empty text fails with
// kind `Empty`, every other malformed text with kind `Invalid`.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/result/result.hpp"
#include "base/str/str.hpp"

namespace quon::num::dec2flt {

enum class FloatErrorKind : u8 { Empty, Invalid };

struct ParseFloatError {
    FloatErrorKind kind;

    // "cannot parse float from empty string" or "invalid float literal".
    str description() const;
    friend constexpr bool operator==(ParseFloatError, ParseFloatError) = default;
};

constexpr ParseFloatError pfe_empty() { return {FloatErrorKind::Empty}; }
constexpr ParseFloatError pfe_invalid() { return {FloatErrorKind::Invalid}; }

template <class F>
Result<F, ParseFloatError> from_str(str text);

extern template Result<float, ParseFloatError> from_str<float>(str text);
extern template Result<double, ParseFloatError> from_str<double>(str text);

}  // namespace quon::num::dec2flt

namespace quon::fmt {

// Display: the description through `pad`; Debug: `ParseFloatError { kind: Invalid }`.
template <>
struct Impl<quon::num::dec2flt::ParseFloatError, Display> {
    static Result fmt(const quon::num::dec2flt::ParseFloatError& e, Formatter& f);
};
template <>
struct Impl<quon::num::dec2flt::ParseFloatError, Debug> {
    static Result fmt(const quon::num::dec2flt::ParseFloatError& e, Formatter& f);
};
template <>
struct Impl<quon::num::dec2flt::FloatErrorKind, Debug> {
    static Result fmt(const quon::num::dec2flt::FloatErrorKind& k, Formatter& f);
};

}  // namespace quon::fmt
