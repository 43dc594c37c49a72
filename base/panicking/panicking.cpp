// The freestanding panic entry points: each builds its message as a template
// and ends in `panic_fmt`, which hands a `PanicInfo` to the panic handler.
#include "base/fmt/argument.hpp"
#include "base/fmt/arguments.hpp"
#include "base/fmt/basic_impls.hpp"
#include "base/fmt/num.hpp"
#include "base/panic/panic_info.hpp"
#include "base/panicking/entry.hpp"

namespace quon::panicking {

using fmt::ArgumentV1;
using fmt::Arguments;

void panic_fmt(const Arguments& args, Location loc) {
    const AnyValue<NoPayload> placeholder{NoPayload{}};
    // `PanicInfo` keeps bare pointers to the placeholder, `args` and `loc`, so the handler must
    // take what it needs before unwinding destroys these frames.
    const PanicInfo info(placeholder, &args, loc);
    quon_begin_unwind(&info);
}

namespace {

// A message of one text that the runtime must copy before unwinding.
[[noreturn]] void panic_transient(str text, Location loc) {
    const str pieces[] = {text};
    const Arguments args(pieces, Slice<const ArgumentV1>());
    // The placeholder's type is the signal: the handler can test the payload for `TransientText`
    // and copy the text while it still exists.
    const AnyValue<TransientText> placeholder{TransientText{}};
    const PanicInfo info(placeholder, &args, loc);
    quon_begin_unwind(&info);
}

}  // namespace

void panic(str text, Location loc) { panic_transient(text, loc); }

void panic_static(str text, Location loc) {
    const str pieces[] = {text};
    // Going through `panic_fmt` gives the `NoPayload` placeholder, which marks the text as static.
    panic_fmt(Arguments(pieces, Slice<const ArgumentV1>()), loc);
}

void panic_bounds_check(usize index, usize len, Location loc) {
    static constexpr str pieces[] = {"index out of bounds: the len is ", " but the index is "};
    // The length comes first because the template names it first: index 7 and len 3 print "the len
    // is 3 but the index is 7".
    const ArgumentV1 args[] = {ArgumentV1::make<fmt::Display>(len), ArgumentV1::make<fmt::Display>(index)};
    panic_fmt(Arguments(pieces, args), loc);
}

void expect_failed(str text, Location loc) { panic_transient(text, loc); }

void unwrap_failed(str text, const void* error, fmt::FmtFn error_debug, Location loc) {
    // Pieces and arguments alternate, starting with a piece, so the empty one lets `text` lead:
    // "boom" and an error shown as E give "boom: E".
    static constexpr str pieces[] = {"", ": "};
    const ArgumentV1 args[] = {ArgumentV1::make<fmt::Display>(text), ArgumentV1(error, error_debug)};
    panic_fmt(Arguments(pieces, args), loc);
}

void expect_none_failed(str text, const void* value, fmt::FmtFn value_debug, Location loc) {
    // The layout is the same, with the unexpected value in the error's place.
    unwrap_failed(text, value, value_debug, loc);
}

void assert_eq_failed(const void* left, fmt::FmtFn left_debug, const void* right, fmt::FmtFn right_debug,
                      Location loc) {
    // Three pieces enclose two arguments, the last closing the quote around the right value: 1 and
    // 2 print as `1` and `2` on their own lines.
    static constexpr str pieces[] = {"assertion failed: `(left == right)`\n  left: `", "`,\n right: `", "`"};
    const ArgumentV1 args[] = {ArgumentV1(left, left_debug), ArgumentV1(right, right_debug)};
    panic_fmt(Arguments(pieces, args), loc);
}

void assert_ne_failed(const void* left, fmt::FmtFn left_debug, const void* right, fmt::FmtFn right_debug,
                      Location loc) {
    static constexpr str pieces[] = {"assertion failed: `(left != right)`\n  left: `", "`,\n right: `", "`"};
    // Each pointer must be paired with the function for its own type, since the type is erased
    // here.
    const ArgumentV1 args[] = {ArgumentV1(left, left_debug), ArgumentV1(right, right_debug)};
    panic_fmt(Arguments(pieces, args), loc);
}

}  // namespace quon::panicking
