// Formatting into a new `String`:
//
//     String s = quon::format<"{} = {:?}">(name, value);
//
// `fmt::format` takes a precompiled template; `quon::format` compiles the
// template during compilation first (see base/fmt/template.hpp).
#pragma once

#include "base/fmt/arguments.hpp"
#include "base/fmt/format_args.hpp"
#include "base/fmt/num.hpp"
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

// `format` of a template that is one placeholder with default settings and
// no text ("{}", "{:?}"): the same string, capacity included, without the
// walk of the template.
String format_single(const ArgumentV1& argument);
// The same for an integer of at most 64 bits given by its magnitude and
// sign, formatted with `Display` (or `Debug`, the same text without
// settings): its digits are stored straight into the new string.
String format_decimal(u64 magnitude, bool is_nonnegative);

namespace tmpl {

// Whether the compiled template S is one placeholder with default settings
// and no text.
template <FixedString S>
constexpr bool is_single_placeholder();

// Whether `format<S>` of a T is `format_decimal`: one plain placeholder,
// Display or Debug, of an integer of at most 64 bits.
template <FixedString S, class T>
constexpr bool is_single_decimal() {
    if constexpr (!Integer<T>) {
        return false;
    } else if constexpr (int_fmt::is_wide<T>) {
        return false;
    } else if constexpr (!is_single_placeholder<S>()) {
        return false;
    } else {
        constexpr Iface iface = Compiled<S>::layout.slots[0].iface;
        return iface == Iface::Display || iface == Iface::Debug;
    }
}

template <FixedString S>
constexpr bool is_single_placeholder() {
    using C = Compiled<S>;
    if constexpr (!C::ok || C::layout.wide) {
        return false;
    } else {
        return C::slot_count == 1 && C::program.head.flags == 0 && C::program.head.step_count == 1 &&
               C::program.head.literal_len == 0;
    }
}

}  // namespace tmpl

}  // namespace quon::fmt

namespace quon {

template <fmt::FixedString S, class... Ts>
String format(const Ts&... values) {
    if constexpr (sizeof...(Ts) == 1 && (fmt::tmpl::is_single_decimal<S, Ts>() && ...)) {
        (void)fmt::format_args<S>(values...);  // checks the argument against the template
        return (fmt::format_decimal(fmt::int_fmt::magnitude<u64>(values), fmt::int_fmt::is_nonnegative(values)), ...);
    } else if constexpr (fmt::tmpl::is_single_placeholder<S>()) {
        // The pack still checks the argument against the template; it lives
        // to the end of this one expression.
        return fmt::format_single(fmt::format_args<S>(values...).get().args().data()[0]);
    } else {
        return fmt::format(fmt::format_args<S>(values...));
    }
}

}  // namespace quon
