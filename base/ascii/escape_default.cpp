/*
 * Prints what is left of a byte escape in one write, or a fixed text for Debug.
 */
#include "base/ascii/escape_default.hpp"

#include "base/fmt/formatter.hpp"

namespace quon::fmt {

Result Impl<ascii::EscapeDefault, Display>::fmt(const ascii::EscapeDefault& e, Formatter& f) {
    if (e.len() == 0) return ok();
    // Valid UTF-8, because escape_default stores only ASCII bytes.
    return f.write_str(str::from_utf8_unchecked(e.remaining(), e.len()));
}

Result Impl<ascii::EscapeDefault, Debug>::fmt(const ascii::EscapeDefault&, Formatter& f) {
    return f.pad("EscapeDefault { .. }");
}

}  // namespace quon::fmt
