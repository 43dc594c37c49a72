// Formatting into a new `String`:
//
//     String s = quon::format<"{} = {:?}">(name, value);
//
// `fmt::format` takes a precompiled template; `quon::format` compiles the
// template during compilation first (see base/fmt/template.hpp).
#pragma once

#include "base/fmt/arguments.hpp"
#include "base/fmt/format_args.hpp"
#include "base/fmt/template.hpp"
#include "heap/string/string.hpp"

namespace quon::fmt {

// The capacity a formatted text starts with: the total length of the
// literal pieces, doubled when there are arguments, since the arguments
// usually add about as much again. A template that begins with an argument
// and has less than 16 bytes of pieces starts at 0: its size is anyone's
// guess. Reads the first piece whenever there are arguments.
usize estimated_capacity(const Arguments& arguments);

// The least capacity `format` starts with when there are arguments. The
// estimate above is 0 for a template that begins with an argument, and a
// string grown from 0 passes through 8 and 16 bytes on the way to a typical
// short text; one allocation of this size costs no more than the first of
// those and usually is the only one. A template without arguments is copied
// at its exact length.
inline constexpr usize FORMAT_MIN_CAPACITY = 32;

// Renders `arguments` into a new string. A formatting function that reports
// an error panics with "a formatting trait implementation returned an error:
// Error" (a `String` sink itself never fails).
String format(const Arguments& arguments);

}  // namespace quon::fmt

namespace quon {

template <fmt::FixedString S, class... Ts>
String format(const Ts&... values) {
    return fmt::format(fmt::format_args<S>(values...));
}

}  // namespace quon
