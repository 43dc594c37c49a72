// Text forms of `Location` and `PanicInfo`.
#pragma once

#include "base/fmt/argument.hpp"
#include "base/panic/location.hpp"
#include "base/panic/panic_info.hpp"

namespace quon::fmt {

// "file:line:col".
template <>
struct Impl<Location, Display> {
    static Result fmt(const Location& loc, Formatter& f);
};
// "panicked at 'message', file:line:col" (the quoted part only when there is
// a message or a text payload).
template <>
struct Impl<PanicInfo, Display> {
    static Result fmt(const PanicInfo& info, Formatter& f);
};

// Location { file: "a", line: 1, col: 7 }
template <>
struct Impl<Location, Debug> {
    static Result fmt(const Location& loc, Formatter& f);
};
// A type-erased object shows as the padded text "Any".
template <>
struct Impl<Any, Debug> {
    static Result fmt(const Any& any, Formatter& f);
};
// PanicInfo { payload: Any, message: Some(boom), location: Location { .. } }
template <>
struct Impl<PanicInfo, Debug> {
    static Result fmt(const PanicInfo& info, Formatter& f);
};

}  // namespace quon::fmt
