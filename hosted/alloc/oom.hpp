// Running out of memory in a hosted program: the process-wide
// allocation-error hook, and `quon_oom`, which runs it and aborts.
//
// `HOOK` is one atomic word: installing and taking are atomic exchanges, the
// out-of-memory path a single load, so a hook may run on any thread, also
// while another thread installs a new one. Out of memory never unwinds.
#pragma once

#include "base/alloc/layout.hpp"

namespace quon::alloc {

// A hook receives the layout of the refused request.
using AllocErrorHook = void (*)(Layout layout);

// Installs `hook`; the previous one is dropped.
void set_alloc_error_hook(AllocErrorHook hook);
// Removes the installed hook and returns it, or `default_alloc_error_hook`
// when none was installed.
AllocErrorHook take_alloc_error_hook();
// Writes "memory allocation of {size} bytes failed\n" to standard error
// through the unlocked, error-ignoring last-resort print.
void default_alloc_error_hook(Layout layout);

}  // namespace quon::alloc

extern "C" {
// Runs the installed hook (or the default one) with `layout`, then aborts
// the process with SIGABRT: no unwinding, no destructors, no flushing.
[[noreturn, gnu::cold]] void quon_oom(quon::alloc::Layout layout);
}
