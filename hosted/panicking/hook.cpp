// The panic hook: the process-wide slot, its lock, and the default hook.
#include "hosted/panic/hook.hpp"

#include <atomic>

#include "base/fmt/basic_impls.hpp"
#include "base/fmt/fmt.hpp"
#include "base/panic/panic_fmt.hpp"
#include "hosted/io/impls.hpp"
#include "hosted/io/stdio.hpp"
#include "hosted/panicking/hook_slot.hpp"
#include "hosted/panicking/panic_count.hpp"
#include "hosted/sys_common/backtrace.hpp"
#include "hosted/sys_common/backtrace_print.hpp"
#include "hosted/sys_common/thread_info.hpp"

namespace quon::panicking {

constinit sys_common::StaticRWLock HOOK_LOCK;
constinit HookSlot HOOK{nullptr, nullptr};
constinit std::atomic<bool> FIRST_PANIC{true};

void run_hook(const PanicInfo& info) {
    if (HOOK.object == nullptr) {
        panic::default_hook(info);
    } else {
        HOOK.vtable->call(HOOK.object, info);
    }
}

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void modified_while_panicking() {
    panicking::panic("cannot modify the panic hook from a panicking thread");
}

void default_hook_fn(const PanicInfo& info) { panic::default_hook(info); }

// Writes the backtrace in `style` to `out`; the caller holds the backtrace
// lock. A write error is ignored, as for the rest of the report.
void write_backtrace(io::Write& out, sys_common::backtrace::PrintFmt style) {
    (void)sys_common::backtrace::print_locked(out, style);
}

// The default hook's text, written to `out`; every write error is ignored.
void write_report(io::Write& out, str name, str message, const Location& location,
                  sys_common::backtrace::QuonBacktrace backtrace) {
    using sys_common::backtrace::QuonBacktrace;
    (void)out.write_fmt(fmt::format_args<"thread '{}' panicked at '{}', {}\n">(name, message, location));
    if (backtrace.kind() == QuonBacktrace::Kind::Print) {
        // The backtrace lock is not recursive: a thread that panicked while
        // holding it (inside a backtrace) prints none, and the abort of its
        // nested panic follows.
        if (sys_common::backtrace::lock_held()) return;
        const sys_common::backtrace::LockGuard guard = sys_common::backtrace::lock();
        write_backtrace(out, backtrace.style());
    } else if (FIRST_PANIC.exchange(false, std::memory_order_seq_cst)) {
        (void)out.write_fmt(
            fmt::format_args<"note: run with `QUON_BACKTRACE=1` environment variable to display a backtrace\n">());
    }
}

}  // namespace

}  // namespace quon::panicking

namespace quon::panic {

void default_hook(const PanicInfo& info) {
    using sys_common::backtrace::PrintFmt;
    using sys_common::backtrace::QuonBacktrace;

    // A nested panic shows everything it can.
    const QuonBacktrace backtrace = panicking::panic_count::get() >= 2 ? QuonBacktrace::print(PrintFmt::Full)
                                                                        : sys_common::backtrace::quon_backtrace_env();

    str message = "Box<Any>";
    if (const str* text = info.payload().downcast_ref<str>()) {
        message = *text;
    } else if (const String* owned = info.payload().downcast_ref<String>()) {
        message = owned->as_str();
    }

    const Option<thread::Thread> thread = sys_common::thread_info::current_thread();
    const Option<str> thread_name = thread.is_some() ? thread.value().name() : Option<str>(None);
    const str name = thread_name.is_some() ? thread_name.value() : str("<unnamed>");

    // The capture is out of its slot while it is written, so that a panic
    // raised meanwhile reports to standard error instead.
    Option<io::OutputCapture> capture = io::set_output_capture(None);
    if (capture.is_some()) {
        {
            auto locked = capture.value()->lock();
            auto guard = locked.is_ok() ? static_cast<sync::MutexGuard<Vec<u8>>&&>(locked.value())
                                        : static_cast<sync::PoisonError<sync::MutexGuard<Vec<u8>>>&&>(locked.error())
                                              .into_inner();
            io::VecWriter<Vec<u8>&> out(*guard);
            panicking::write_report(out, name, message, info.location(), backtrace);
        }
        (void)io::set_output_capture(static_cast<Option<io::OutputCapture>&&>(capture));
    } else {
        io::StderrRaw out = io::StderrRaw::new_();
        panicking::write_report(out, name, message, info.location(), backtrace);
    }
}

void set_hook(Hook hook) {
    if (panicking::panicking()) panicking::modified_while_panicking();
    const Hook::VTable* vtable = nullptr;
    void* object = static_cast<Hook&&>(hook).into_raw(vtable);
    panicking::HookSlot previous;
    {
        const sys_common::StaticRWLock::WriteGuard guard = panicking::HOOK_LOCK.write();
        previous = panicking::HOOK;
        panicking::HOOK = panicking::HookSlot{object, vtable};
    }
    // Destroyed with the lock released: its destructor may take a while.
    if (previous.object != nullptr) (void)Hook::from_raw(previous.object, previous.vtable);
}

Hook take_hook() {
    if (panicking::panicking()) panicking::modified_while_panicking();
    panicking::HookSlot previous;
    {
        const sys_common::StaticRWLock::WriteGuard guard = panicking::HOOK_LOCK.write();
        previous = panicking::HOOK;
        panicking::HOOK = panicking::HookSlot{nullptr, nullptr};
    }
    if (previous.object == nullptr) return Hook::new_(&panicking::default_hook_fn);
    return Hook::from_raw(previous.object, previous.vtable);
}

}  // namespace quon::panic
