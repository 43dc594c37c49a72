// The last-resort outputs, used when the runtime itself cannot go on. They
// take no lock, buffer nothing and ignore every error.
#pragma once

#include "base/fmt/arguments.hpp"

namespace quon::sys_common::util {

// Writes the formatted arguments to descriptor 2; stops silently at the first
// failure (an error other than EINTR, or a write of 0 bytes).
void dumb_print(const fmt::Arguments& arguments);

// The fatal runtime error: "fatal runtime error: ", the arguments and a
// newline on descriptor 2, then abort(). No cleanup runs.
[[noreturn, gnu::cold]] void abort(const fmt::Arguments& arguments);

}  // namespace quon::sys_common::util
