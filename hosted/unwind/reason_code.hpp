// The text form of the unwinder's reason codes.
#pragma once

#include "base/fmt/argument.hpp"
#include "hosted/sys/unix/unwind.hpp"

namespace quon::fmt {

// The code's name, "_URC_NO_REASON" to "_URC_FAILURE"; a value outside the
// ABI's list shows as its number.
template <>
struct Impl<sys::unix::unwind::ReasonCode, Debug> {
    static Result fmt(const sys::unix::unwind::ReasonCode& code, Formatter& f);
};

}  // namespace quon::fmt
