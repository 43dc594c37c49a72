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

}  // namespace quon::fmt
