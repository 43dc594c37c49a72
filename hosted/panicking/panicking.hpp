// The hosted half of the panic path: from a broken contract to the raised
// exception.
//
// Every freestanding panic ends in the handler `quon_begin_unwind`, which
// picks the payload and calls `quon_panic_with_hook`:
// 1. the panic counts go up; a third panic on this thread (one raised by the
//    hook of a nested panic) prints "thread panicked while processing panic.
//    aborting." and traps at once;
// 2. the hook runs, under the hook lock held for reading;
// 3. a second panic on this thread (a destructor that panicked during
//    unwinding) prints "thread panicked while panicking. aborting." and
//    traps;
// 4. otherwise the payload is handed to the unwinder. When raising fails
//    (no frame catches, or a frame's tables are unreadable) the process ends
//    with the fatal runtime error "failed to initiate panic, error " and the
//    unwinder's code.
// The traps are the processor's illegal-instruction trap (SIGILL): nothing
// unwinds and nothing is flushed.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/arguments.hpp"
#include "base/panic/box_me_up.hpp"
#include "base/panic/location.hpp"
#include "base/str/str.hpp"

namespace quon::panicking {

// Panics with `text` as the payload and no message. `text` must be static:
// the payload refers to it. For the library's own fixed messages.
[[noreturn, gnu::cold]] void begin_panic(str text, Location loc = Location::caller());

// Panics with the formatted `arguments` and the caller's location.
[[noreturn, gnu::cold]] void begin_panic_fmt(const fmt::Arguments& arguments, Location loc = Location::caller());

// The common core of every panic that runs the hook. `message` may be null.
[[noreturn]] void quon_panic_with_hook(BoxMeUp& payload, const fmt::Arguments* message, const Location& location);

// Hands the payload to the unwinder; aborts when raising fails.
[[noreturn]] void quon_panic(BoxMeUp& payload);

// Unwinds again with an existing payload: no hook, no nested-panic checks.
[[noreturn]] void quon_panic_without_hook(PayloadBox payload);

}  // namespace quon::panicking
