/*
 * Words the two reasons why a variable could not be read as text, each method choosing by the
 * kind.
 */
#include "hosted/env/var_error.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/format_args.hpp"

namespace quon::env {

str VarError::description() const {
    return kind_ == Kind::NotPresent ? str("environment variable not found")
                                     : str("environment variable was not valid unicode");
}

fmt::Result VarError::display(fmt::Formatter& f) const {
    if (kind_ == Kind::NotPresent) return f.write_str("environment variable not found");
    // Debug form, because the value is not UTF-8 and could not be written as plain text.
    return f.write_fmt(fmt::format_args<"environment variable was not valid unicode: {:?}">(value_));
}

fmt::Result VarError::debug(fmt::Formatter& f) const {
    if (kind_ == Kind::NotPresent) return f.write_str("NotPresent");
    return f.debug_tuple("NotUnicode").field(value_).finish();
}

}  // namespace quon::env
