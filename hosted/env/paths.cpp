/*
 * Words the failure to join paths: a fixed description, a message that names the platform's
 * separator, and a Debug form that shows the wrapped error of the system layer.
 */
#include "hosted/env/paths.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/format_args.hpp"

namespace quon::env {

str JoinPathsError::description() const { return "failed to join paths"; }

fmt::Result JoinPathsError::display(fmt::Formatter& f) const {
    const char32_t separator = sys::unix::os::PATH_SEPARATOR;
    return f.write_fmt(fmt::format_args<"path segment contains separator `{}`">(separator));
}

fmt::Result JoinPathsError::debug(fmt::Formatter& f) const {
    return f.debug_struct("JoinPathsError").field("inner", inner_).finish();
}

}  // namespace quon::env
