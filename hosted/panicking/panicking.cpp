/*
 * Starts, resumes and catches panics, and ends the process when one cannot go on. A fixed text
 * goes straight to the hook core, a formatted message through `quon_begin_unwind`, and a resumed
 * payload directly to `detail::raise`. `try_cleanup` takes back the count that the panic added.
 */
#include "hosted/panicking/panicking.hpp"

#include "base/fmt/basic_impls.hpp"
#include "base/fmt/fmt.hpp"
#include "base/panic/panic_info.hpp"
#include "base/panicking/entry.hpp"
#include "hosted/panic/catch_unwind.hpp"
#include "hosted/panicking/core.hpp"
#include "hosted/panicking/panic_count.hpp"
#include "hosted/panicking/payloads.hpp"
#include "hosted/sys_common/backtrace.hpp"
#include "hosted/sys_common/util.hpp"
#include "hosted/unwind/entry.hpp"

namespace quon::panicking {

namespace detail {

namespace {

// Ends the process at once: no hook, no unwinding, no flushing.
[[noreturn, gnu::cold, gnu::noinline]] void trap(const fmt::Arguments& reason) {
    sys_common::util::dumb_print(reason);
    __builtin_trap();
}

}  // namespace

void abort_hook_panicked() { trap(fmt::format_args<"thread panicked while processing panic. aborting.\n">()); }

void abort_panicked_while_panicking() { trap(fmt::format_args<"thread panicked while panicking. aborting.\n">()); }

void failed_to_raise(u32 code) {
    sys_common::util::abort(fmt::format_args<"failed to initiate panic, error {}">(code));
}

}  // namespace detail

void begin_panic(str text, Location loc) {
    sys_common::backtrace::__quon_end_short_backtrace([&]() __attribute__((always_inline)) {
        BeginPanicPayload payload(text);
        // The message is null because the text itself is the payload.
        detail::panic_with_hook(payload, nullptr, loc);
    });
    __builtin_unreachable();
}

void begin_panic_fmt(const fmt::Arguments& arguments, Location loc) {
    const AnyValue<NoPayload> placeholder{NoPayload{}};
    const PanicInfo info(placeholder, &arguments, loc);
    quon_begin_unwind(&info);
}

void quon_panic_with_hook(BoxMeUp& payload, const fmt::Arguments* message, const Location& location) {
    detail::panic_with_hook(payload, message, location);
}

void quon_panic(BoxMeUp& payload) { detail::raise(payload); }

// The new count is ignored: a thread already at 1 goes to 2 and still raises.
void quon_panic_without_hook(PayloadBox payload) {
    (void)panic_count::increase();
    // `take_box` moves the payload out and leaves a static empty value whose drop does nothing, so
    // ownership passes on only once.
    RewrapBox rewrap(payload);
    detail::raise(rewrap);
}

PayloadBox try_cleanup(void* exception) {
    const PayloadBox payload = __quon_panic_cleanup(exception);
    // Balances the `increase` made when the panic began; without it `panicking()` would stay true
    // on this thread after the catch.
    panic_count::decrease();
    return payload;
}

}  // namespace quon::panicking

namespace quon::panic {

void resume_unwind(Payload payload) { panicking::quon_panic_without_hook(static_cast<Payload&&>(payload).into_raw()); }

}  // namespace quon::panic
