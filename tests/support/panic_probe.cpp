// Started as a fresh process by the panic tests, one case per run (the
// first argument), for what needs a process of its own: a report written
// once per process, a setting read once, and every way a panic ends the
// process. The main thread gets a handle named "main", as start-up gives it.
// The probe's own lines go to descriptor 2, in order with the library's.
//
//     reports         a caught panic on the main thread, then one on an
//                     unnamed spawned thread returned by join: the note once
//     uncaught        a panic with no catching frame
//     capture         a caught panic with an output capture installed
//     box-any         the default hook given a payload that is not a text
//     resume          resume_unwind, caught and uncaught
//     destructor      a destructor that panics while a panic unwinds
//     hook-panics     a hook that panics
//     hook-sets-hook  a hook that calls set_hook
//     set-hook        set_hook from a destructor run by an unwinding panic
//     bad-table       a frame whose call-site table has an unknown encoding
//     foreign         a C++ exception reaching catch_unwind
//     not-rethrown    a panic caught by catch (...) and not thrown on
//     thread-exit     pthread_exit inside catch_unwind on a raw thread
//     cancel          a raw thread cancelled inside catch_unwind
//     lock            a panic while this thread holds the backtrace lock
//     lock-nested     a destructor that panics while the lock is held
//     setting         the backtrace setting, read before and after the
//                     variable changes, and the note of a caught panic
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "base/fmt/fmt.hpp"
#include "base/panicking/entry.hpp"
#include "hosted/io/stdio.hpp"
#include "hosted/panic/mod.hpp"
#include "hosted/sys_common/backtrace.hpp"
#include "hosted/sys_common/thread_info.hpp"
#include "hosted/thread/mod.hpp"
// Also the data word through which the frame below names the personality routine.
#include "hosted/unwind/catch_frame.hpp"

extern "C" void quon_probe_bad_table_frame(void (*f)(void*), void* data);

// Calls f(data) in a frame whose table names the library's personality
// routine and uses call-site encoding 0x05, which no reader knows.
asm(R"(
    .pushsection .text
    .globl  quon_probe_bad_table_frame
    .type   quon_probe_bad_table_frame, @function
    .p2align 4
quon_probe_bad_table_frame:
.Lqpb_begin:
    .cfi_startproc
    .cfi_personality 0x9b, DW.ref.quon_eh_personality
    .cfi_lsda 0x1b, .Lqpb_lsda
    pushq   %rbx
    .cfi_def_cfa_offset 16
    .cfi_offset %rbx, -16
    movq    %rdi, %rax
    movq    %rsi, %rdi
    call    *%rax
    popq    %rbx
    .cfi_def_cfa_offset 8
    ret
    .cfi_endproc
    .size   quon_probe_bad_table_frame, . - quon_probe_bad_table_frame

    .section .gcc_except_table, "a", @progbits
.Lqpb_lsda:
    .byte   0xff
    .byte   0xff
    .byte   0x05
    .uleb128 4
    .byte   0, 0, 0, 0

    .popsection
)");

namespace {

using namespace quon;
using panic::catch_unwind;
using panic::Payload;

void say(const std::string& text) { (void)!::write(2, text.data(), text.size()); }

std::string text_of(const Payload& payload) {
    const Option<str> text = payload.as_str();
    return text.is_some() ? std::string(text.value().data(), text.value().len()) : "<not a text>";
}

// Says `text` when it goes.
struct Says {
    const char* text;
    ~Says() { say(text); }
};

// Panics with `text` when it goes.
struct PanicsWhenDropped {
    const char* text;
    ~PanicsWhenDropped() noexcept(false) { panicking::panic(str::from_c_str(text)); }
};

void reports() {
    Result<Unit, Payload> first = catch_unwind([] { panicking::panic("first"); });
    say("caught: " + text_of(first.error()) + "\n");
    auto handle = thread::spawn([] { panicking::panic("second"); });
    thread::JoinResult<Unit> joined = static_cast<decltype(handle)&&>(handle).join();
    say("joined: " + text_of(joined.error()) + "\n");
}

void capture() {
    (void)io::set_output_capture(Some(io::OutputCapture::make()));
    Result<Unit, Payload> r = catch_unwind([] { panicking::panic("into the capture"); });
    Option<io::OutputCapture> sink = io::set_output_capture(None);
    if (sink.is_none()) {
        say("capture not put back\n");
        return;
    }
    const Vec<u8> bytes = static_cast<Vec<u8>&&>(*sink.value()->lock().unwrap());
    say("captured: " + std::string(reinterpret_cast<const char*>(bytes.data()), bytes.len()));
    say("caught: " + text_of(r.error()) + "\n");
}

void box_any() {
    panic::set_hook(panic::Hook::new_([](const PanicInfo& info) {
        const AnyValue<int> number{42};
        panic::default_hook(PanicInfo(number, nullptr, info.location()));
    }));
    Result<Unit, Payload> r = catch_unwind([] { panicking::panic("not shown"); });
    say("caught: " + text_of(r.error()) + "\n");
}

void resume() {
    Result<Unit, Payload> r = catch_unwind([] { panic::resume_unwind(Payload::new_(7)); });
    say(r.error().downcast_ref<int>() != nullptr ? "caught 7\n" : "caught something else\n");
    panic::resume_unwind(Payload::new_(8));
}

void destructor() {
    (void)catch_unwind([] {
        PanicsWhenDropped bomb{"second"};
        panicking::panic("first");
    });
    say("not reached\n");
}

void hook_panics() {
    panic::set_hook(panic::Hook::new_([](const PanicInfo&) {
        say("hook ran\n");
        panicking::panic("in the hook");
    }));
    (void)catch_unwind([] { panicking::panic("first"); });
    say("not reached\n");
}

void hook_sets_hook() {
    panic::set_hook(panic::Hook::new_([](const PanicInfo&) {
        say("hook ran\n");
        panic::set_hook(panic::Hook::new_([](const PanicInfo&) {}));
    }));
    (void)catch_unwind([] { panicking::panic("first"); });
    say("not reached\n");
}

struct SetsHookWhenDropped {
    ~SetsHookWhenDropped() noexcept(false) { panic::set_hook(panic::Hook::new_([](const PanicInfo&) {})); }
};

void set_hook() {
    (void)catch_unwind([] {
        SetsHookWhenDropped setter;
        panicking::panic("first");
    });
    say("not reached\n");
}

void bad_table() {
    (void)catch_unwind([] {
        quon_probe_bad_table_frame([](void*) { panicking::panic("through a bad table"); }, nullptr);
    });
    say("not reached\n");
}

void foreign() {
    (void)catch_unwind([] {
        Says on_the_way{"cleanup ran\n"};
        throw 42;
    });
    say("not reached\n");
}

struct LoudPayload {
    std::string text;
    LoudPayload(const LoudPayload&) = delete;
    LoudPayload(LoudPayload&& other) : text(std::move(other.text)) { other.text.clear(); }
    explicit LoudPayload(std::string t) : text(std::move(t)) {}
    ~LoudPayload() {
        if (!text.empty()) say(text);
    }
};

void not_rethrown() {
    try {
        panic::resume_unwind(Payload::new_(LoudPayload("payload dropped\n")));
    } catch (...) {
        say("caught by C++\n");
    }
    say("not reached\n");
}

void* exits(void*) {
    (void)catch_unwind([] {
        Says on_the_way{"destructor ran\n"};
        ::pthread_exit(nullptr);
    });
    say("not reached\n");
    return nullptr;
}

void* waits_for_cancel(void*) {
    (void)catch_unwind([] {
        Says on_the_way{"destructor ran\n"};
        for (;;) {
            ::pthread_testcancel();
            ::usleep(1000);
        }
    });
    say("not reached\n");
    return nullptr;
}

void raw_thread(void* (*body)(void*), bool cancel) {
    pthread_t id;
    if (::pthread_create(&id, nullptr, body, nullptr) != 0) {
        say("pthread_create failed\n");
        return;
    }
    if (cancel) (void)::pthread_cancel(id);
    void* result = nullptr;
    const int joined = ::pthread_join(id, &result);
    say(joined != 0                     ? "join failed\n"
        : result == PTHREAD_CANCELED    ? "joined, cancelled\n"
                                        : "joined\n");
}

void lock() {
    {
        const sys_common::backtrace::LockGuard held = sys_common::backtrace::lock();
        Result<Unit, Payload> r = catch_unwind([] { panicking::panic("under the lock"); });
        say("caught: " + text_of(r.error()) + "\n");
    }
    // Released again: a later panic takes and releases it as usual.
    Result<Unit, Payload> r = catch_unwind([] { panicking::panic("after"); });
    say("caught: " + text_of(r.error()) + "\n");
}

void lock_nested() {
    const sys_common::backtrace::LockGuard held = sys_common::backtrace::lock();
    (void)catch_unwind([] {
        PanicsWhenDropped bomb{"second"};
        panicking::panic("first");
    });
    say("not reached\n");
}

std::string describe(sys_common::backtrace::QuonBacktrace setting) {
    using Kind = sys_common::backtrace::QuonBacktrace::Kind;
    switch (setting.kind()) {
        case Kind::Print:
            return setting.style() == sys_common::backtrace::PrintFmt::Short ? "short" : "full";
        case Kind::Disabled:
            return "disabled";
        case Kind::RuntimeDisabled:
            return "off";
    }
    return "?";
}

void setting() {
    say("setting " + describe(sys_common::backtrace::quon_backtrace_env()) + "\n");
    ::setenv("QUON_BACKTRACE", "full", 1);
    say("again " + describe(sys_common::backtrace::quon_backtrace_env()) + "\n");
    (void)catch_unwind([] { panicking::panic("shown"); });
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quon;
    sys_common::thread_info::set(None, thread::Thread::new_(Some(String::from("main"))));
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "reports") {
        reports();
    } else if (mode == "uncaught") {
        panicking::panic("nobody catches");
    } else if (mode == "capture") {
        capture();
    } else if (mode == "box-any") {
        box_any();
    } else if (mode == "resume") {
        resume();
    } else if (mode == "destructor") {
        destructor();
    } else if (mode == "hook-panics") {
        hook_panics();
    } else if (mode == "hook-sets-hook") {
        hook_sets_hook();
    } else if (mode == "set-hook") {
        set_hook();
    } else if (mode == "bad-table") {
        bad_table();
    } else if (mode == "foreign") {
        foreign();
    } else if (mode == "not-rethrown") {
        not_rethrown();
    } else if (mode == "thread-exit") {
        raw_thread(&exits, false);
    } else if (mode == "cancel") {
        raw_thread(&waits_for_cancel, true);
    } else if (mode == "lock") {
        lock();
    } else if (mode == "lock-nested") {
        lock_nested();
    } else if (mode == "setting") {
        setting();
    } else {
        say("unknown mode\n");
        return 2;
    }
    return 0;
}
