#include "hosted/sys_common/cleanup.hpp"

#include "hosted/sync/once.hpp"
#include "hosted/sys/unix/init.hpp"
#include "hosted/sys/unix/process_atexit.hpp"
#include "hosted/sys/unix/stack_overflow.hpp"
#include "hosted/sys_common/at_exit_imp.hpp"

namespace quon::sys_common {

namespace {

// A panic inside an exit callable leaves it poisoned; a poisoned cleanup
// counts as done, so that no later caller panics again during shutdown.
constinit sync::Once CLEANUP;

// Disables and unmaps the main thread's alternate signal stack, if the
// stack-overflow handler was installed. Disabling acts on the calling
// thread only: on any other thread the main thread would keep a stack that
// is no longer mapped, so there the mapping is left to the process exit.
void release_main_alternate_stack() {
    if (sys::unix::on_startup_thread()) sys::unix::stack_overflow::cleanup();
}

// The process-exit hook: the same cleanup, found already done when the
// start-up routine or `process::exit` ran it.
void cleanup_at_process_exit() { cleanup(); }

// Runs when the library is loaded. A refused registration leaves the
// cleanup to the start-up routine and `process::exit`.
[[gnu::constructor]] void register_cleanup_at_process_exit() {
    (void)sys::unix::register_process_atexit(&cleanup_at_process_exit);
}

}  // namespace

void cleanup() {
    CLEANUP.call_once_force([](sync::OnceState& state) {
        if (state.poisoned()) return;
        release_main_alternate_stack();
        at_exit_imp::cleanup();
    });
}

}  // namespace quon::sys_common
