/*
 * Writes the boolean parse error: Display goes through `pad`, so a requested width applies to the
 * message, while Debug shows the unit field.
 */
#include "base/str/parse_bool.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"

namespace quon::fmt {

Result Impl<text::ParseBoolError, Display>::fmt(const text::ParseBoolError&, Formatter& f) {
    return f.pad("provided string was not `true` or `false`");
}

Result Impl<text::ParseBoolError, Debug>::fmt(const text::ParseBoolError& e, Formatter& f) {
    return f.debug_struct("ParseBoolError").field("_priv", e._priv).finish();
}

}  // namespace quon::fmt
