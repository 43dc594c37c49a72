/*
 * Ends the process after shutdown cleanup, which must come first because exit never returns, and
 * reports process ids.
 */
#include "hosted/process/exit.hpp"

#include "hosted/sys/unix/calls/process.hpp"
#include "hosted/sys_common/cleanup.hpp"

namespace quon::process {

void exit(i32 code) {
    sys_common::cleanup();
    sys::unix::exit(code);
}

u32 id() { return static_cast<u32>(sys::unix::getpid()); }
u32 parent_id() { return static_cast<u32>(sys::unix::getppid()); }

}  // namespace quon::process
