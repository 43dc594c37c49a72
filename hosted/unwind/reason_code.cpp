/*
 * Turns a reason code into text by using its integer value as an index into a table of names. A
 * value outside the table goes to the integer Debug form instead.
 */
#include "hosted/unwind/reason_code.hpp"

#include "base/fmt/basic_impls.hpp"
#include "base/fmt/num.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"

namespace quon::fmt {

Result Impl<sys::unix::unwind::ReasonCode, Debug>::fmt(const sys::unix::unwind::ReasonCode& code, Formatter& f) {
    // A name's position is its code's value, so the order must not change.
    static constexpr str NAMES[] = {
        "_URC_NO_REASON",         "_URC_FOREIGN_EXCEPTION_CAUGHT", "_URC_FATAL_PHASE2_ERROR",
        "_URC_FATAL_PHASE1_ERROR", "_URC_NORMAL_STOP",              "_URC_END_OF_STACK",
        "_URC_HANDLER_FOUND",     "_URC_INSTALL_CONTEXT",          "_URC_CONTINUE_UNWIND",
        "_URC_FAILURE",
    };
    const int value = static_cast<int>(code);
    // The value is signed, so both ends need the check: 9 is the last named value, while -1 and 10
    // print as numbers.
    if (value < 0 || value >= static_cast<int>(sizeof NAMES / sizeof NAMES[0])) return Impl<int, Debug>::fmt(value, f);
    return f.debug_tuple(NAMES[value]).finish();
}

}  // namespace quon::fmt
