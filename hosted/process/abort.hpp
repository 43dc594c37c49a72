#pragma once

namespace quon::process {

// Ends the process at once through the C library's abort() (SIGABRT): no
// cleanup, no unwinding, no flushing.
[[noreturn]] void abort();

}  // namespace quon::process
