/*
 * Runs a program's main between process setup and one-time cleanup, and turns a panic caught on
 * the way into an exit code.
 */
#include "hosted/rt/rt.hpp"

#include "hosted/panic/catch_unwind.hpp"
#include "hosted/sys/unix/init.hpp"
#include "hosted/sys/unix/stack_overflow.hpp"
#include "hosted/sys/unix/thread_guard.hpp"
#include "hosted/sys_common/cleanup.hpp"
#include "hosted/sys_common/thread_info.hpp"
#include "hosted/thread/thread.hpp"

extern "C" quon::isize lang_start_internal(const QuonMain* main, quon::isize, const quon::u8* const*) {
    using namespace quon;
    sys::unix::init();
    const Option<sys::unix::thread::guard::Guard> main_guard = sys::unix::thread::guard::init();
    sys::unix::stack_overflow::init();
    thread::Thread handle = thread::Thread::new_(Some(String::from("main")));
    sys_common::thread_info::set(main_guard, static_cast<thread::Thread&&>(handle));
    auto result = panic::catch_unwind([main] { return main->call(main->context); });
    // Placed after the catch, so cleanup runs once main has returned or panicked.
    sys_common::cleanup();
    // The inner braces destroy the panic payload before 101 is returned, when cleanup has already
    // run.
    if (result.is_err()) {
        { panic::Payload doomed = static_cast<panic::Payload&&>(result.error()); }
        return 101;
    }
    return static_cast<isize>(result.value());
}
