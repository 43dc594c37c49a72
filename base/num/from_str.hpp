// One entry for numbers from text: `num::from_str<T>(text)` for every
// integer type (8 to 128 bits, signed and unsigned) and for `float` and
// `double`, with the error of its kind:
//
//     num::from_str<u16>("443")     -> Result<u16, num::ParseIntError>
//     num::from_str<double>("2.5")  -> Result<double, num::ParseFloatError>
//
// Integers follow from_str_radix.hpp with radix 10 (an optional sign, then
// digits only); floats follow dec2flt/dec2flt.hpp (correctly rounded, "inf"
// and "nan" accepted). `num::dec2flt::from_str<F>` and its error keep their
// names. A standard text (std::string, std::string_view) is accepted as it
// is; one that is not UTF-8 holds no number and fails as a text with a byte
// that is not a digit does (`InvalidDigit`, `Invalid`), an empty one with
// `Empty`.
#pragma once

#include <type_traits>

#include "base/core/types.hpp"
#include "base/num/dec2flt/dec2flt.hpp"
#include "base/num/error.hpp"
#include "base/num/from_str_radix.hpp"
#include "base/num/int_traits.hpp"
#include "base/result/result.hpp"
#include "base/str/foreign_text.hpp"
#include "base/str/str.hpp"
#include "base/str/validation.hpp"

namespace quon::num {

using ParseFloatError = dec2flt::ParseFloatError;
using FloatErrorKind = dec2flt::FloatErrorKind;

template <class F>
concept Float = std::is_same_v<F, float> || std::is_same_v<F, double>;

template <Float F>
inline Result<F, ParseFloatError> from_str(str text) {
    return dec2flt::from_str<F>(text);
}

template <class T, text::ForeignText S>
    requires Integer<T> || Float<T>
auto from_str(const S& text) -> decltype(from_str<T>(str())) {
    Result<str, text::Utf8Error> checked = str::from_utf8(text);
    if (checked.is_ok()) return from_str<T>(checked.value());
    if constexpr (Integer<T>)
        return Err(ParseIntError(IntErrorKind::InvalidDigit));
    else
        return Err(dec2flt::pfe_invalid());
}

}  // namespace quon::num
