// The freestanding panic entry points: every broken contract in the library
// ends in one of these. They build the message as an `fmt::Arguments` value
// (nothing is formatted here) and hand a `PanicInfo` to the panic handler
// `quon_begin_unwind`, which the hosted layer supplies. None of them returns.
//
// Each takes the caller's position through a defaulted `Location` argument,
// so a call site reports itself without writing its position out.
#pragma once

#include "base/core/types.hpp"
#include "base/panic/location.hpp"
#include "base/str/str.hpp"

namespace quon {

class PanicInfo;
template <class T, class E>
class Result;

namespace fmt {
class Formatter;
class Arguments;
struct Error;
using Result = quon::Result<Unit, Error>;
// The type-erased formatting function stored in every argument.
using FmtFn = Result (*)(const void* value, Formatter& f);
}  // namespace fmt

// The panic handler. Declared here, defined by the hosted layer's panic
// runtime (or by a test harness that links only the freestanding layer).
extern "C" [[noreturn]] void quon_begin_unwind(const PanicInfo* info);

namespace panicking {

// Message: `text`, which need not outlive the call: a catcher receives a
// copy of it.
[[noreturn, gnu::cold]] void panic(str text, Location loc = Location::caller());
// Message: a text in static storage, which the payload refers to. A string
// literal selects this form; so does any array of const char, which must
// therefore be static too.
[[noreturn, gnu::cold]] void panic_static(str text, Location loc = Location::caller());
template <usize N>
[[noreturn, gnu::always_inline]] inline void panic(const char (&literal)[N], Location loc = Location::caller()) {
    panic_static(str(literal), loc);
}
// A mutable array holds a text made at run time: copied, as any text is.
template <usize N>
[[noreturn, gnu::always_inline]] inline void panic(char (&text)[N], Location loc = Location::caller()) {
    panic(str(static_cast<const char(&)[N]>(text)), loc);
}
// Message: "index out of bounds: the len is {len} but the index is {index}".
[[noreturn, gnu::cold]] void panic_bounds_check(usize index, usize len,
                                                Location loc = Location::caller());
// Builds the `PanicInfo` (empty placeholder payload) and calls the handler.
[[noreturn, gnu::cold]] void panic_fmt(const fmt::Arguments& args, Location loc = Location::caller());
// Message: `text` (a failed `Option::expect`), which need not outlive the call.
[[noreturn, gnu::cold]] void expect_failed(str text, Location loc = Location::caller());
// Message: `text`, ": ", the error's Debug form (`Result::unwrap`/`expect`).
[[noreturn, gnu::cold]] void unwrap_failed(str text, const void* error, fmt::FmtFn error_debug,
                                           Location loc = Location::caller());
// Message: `text`, ": ", the value's Debug form.
[[noreturn, gnu::cold]] void expect_none_failed(str text, const void* value, fmt::FmtFn value_debug,
                                                Location loc = Location::caller());
// The equality assertion: "assertion failed: `(left == right)`" and both
// values' Debug forms on their own lines.
[[noreturn, gnu::cold]] void assert_eq_failed(const void* left, fmt::FmtFn left_debug,
                                              const void* right, fmt::FmtFn right_debug,
                                              Location loc = Location::caller());
// The inequality assertion: "assertion failed: `(left != right)`" and both
// values' Debug forms on their own lines.
[[noreturn, gnu::cold]] void assert_ne_failed(const void* left, fmt::FmtFn left_debug,
                                              const void* right, fmt::FmtFn right_debug,
                                              Location loc = Location::caller());

}  // namespace panicking
}  // namespace quon
