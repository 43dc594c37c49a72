// Parsing a boolean: exactly "true" or "false".
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/result/result.hpp"
#include "base/str/str.hpp"

namespace quon::text {

// The text was neither "true" nor "false".
struct ParseBoolError {
    Unit _priv;
    friend constexpr bool operator==(ParseBoolError, ParseBoolError) { return true; }
};

inline str description(const ParseBoolError&) { return "failed to parse bool"; }

constexpr Result<bool, ParseBoolError> parse_bool(str s) {
    if (s == str("true")) return Ok(true);
    if (s == str("false")) return Ok(false);
    return Err(ParseBoolError{});
}

}  // namespace quon::text

namespace quon::fmt {

// "provided string was not `true` or `false`".
template <>
struct Impl<text::ParseBoolError, Display> {
    static Result fmt(const text::ParseBoolError& e, Formatter& f);
};
// `ParseBoolError { _priv: () }`.
template <>
struct Impl<text::ParseBoolError, Debug> {
    static Result fmt(const text::ParseBoolError& e, Formatter& f);
};

}  // namespace quon::fmt
