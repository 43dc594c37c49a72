// The core of the panic path, inlined into the panic handler and
// `begin_panic`: every frame between a panic and its catch costs the
// unwinder a table lookup in each of its two phases, so the steps from the
// marker frame to the raise add no frames of their own.
#pragma once

#include "base/fmt/arguments.hpp"
#include "base/panic/box_me_up.hpp"
#include "base/panic/location.hpp"
#include "base/panic/panic_info.hpp"
#include "hosted/panicking/hook_slot.hpp"
#include "hosted/panicking/panic_count.hpp"
#include "hosted/sys_common/rwlock.hpp"
#include "hosted/unwind/exception.hpp"

namespace quon::panicking::detail {

// "thread panicked while processing panic. aborting.\n", then the trap.
[[noreturn, gnu::cold]] void abort_hook_panicked();
// "thread panicked while panicking. aborting.\n", then the trap.
[[noreturn, gnu::cold]] void abort_panicked_while_panicking();
// The fatal runtime error "failed to initiate panic, error " and `code`.
[[noreturn, gnu::cold]] void failed_to_raise(u32 code);

// Hands the payload to the unwinder; aborts when raising failed.
[[noreturn, gnu::always_inline]] inline void raise(BoxMeUp& payload) { failed_to_raise(unwind::start_panic(payload)); }

// The counts, the nested-panic checks, the hook under the hook lock, and the
// raise.
[[noreturn, gnu::always_inline]] inline void panic_with_hook(BoxMeUp& payload, const fmt::Arguments* message,
                                                              const Location& location) {
    const usize panics = panic_count::increase();
    // The hook of a nested panic panicked: running it again would only
    // repeat that.
    if (panics > 2) [[unlikely]]
        abort_hook_panicked();
    {
        const sys_common::StaticRWLock::ReadGuard guard = HOOK_LOCK.read();
        const PanicInfo info(payload.get(), message, location);
        run_hook(info);
    }
    // A destructor panicked while this thread unwound: the first panic
    // cannot go on, and the second cannot unwind through it.
    if (panics > 1) [[unlikely]]
        abort_panicked_while_panicking();
    raise(payload);
}

}  // namespace quon::panicking::detail
