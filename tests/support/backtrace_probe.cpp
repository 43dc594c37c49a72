// Started as a fresh process by the backtrace tests, one case per run (both
// backtrace settings are read once per process). Writes to descriptor 2.
//
//     panic     a caught panic raised two calls below the start marker
//     capture   `Backtrace::capture()`: its status and both displays
//     force     `Backtrace::force_capture()`: status, Display and Debug
//     inlined   a caught panic raised in a helper inlined into its caller
//     inlined_capture  a forced capture in a helper inlined into its
//               caller: Display in both forms
#include <string>

#include <unistd.h>

#include "base/panicking/entry.hpp"
#include "heap/fmt/format.hpp"
#include "hosted/backtrace/backtrace.hpp"
#include "hosted/panic/mod.hpp"
#include "hosted/sys_common/backtrace.hpp"
#include "hosted/sys_common/thread_info.hpp"
#include "hosted/thread/mod.hpp"

namespace {

using namespace quon;

void say(const String& text) { (void)!::write(2, text.as_str().bytes(), text.len()); }

[[gnu::noinline]] void probe_raises() {
    panicking::panic("from the probe");
}

[[gnu::noinline]] void probe_calls_raise() {
    probe_raises();
    sys_common::backtrace::keep_frame();
}

[[gnu::noinline]] backtrace::Backtrace probe_captures(bool force) {
    backtrace::Backtrace b = force ? backtrace::Backtrace::force_capture() : backtrace::Backtrace::capture();
    sys_common::backtrace::keep_frame();
    return b;
}

// One frame holding two functions: the helper and the caller it is
// inlined into.
[[gnu::always_inline]] inline void probe_inlined_raise(int x) {
    if (x > 0) panicking::panic("from the inlined helper");
}

[[gnu::noinline]] void probe_calls_inlined(int x) {
    probe_inlined_raise(x);
    sys_common::backtrace::keep_frame();
}

[[gnu::always_inline]] inline backtrace::Backtrace probe_inlined_capture() {
    return backtrace::Backtrace::force_capture();
}

[[gnu::noinline]] backtrace::Backtrace probe_captures_inlined() {
    backtrace::Backtrace b = probe_inlined_capture();
    sys_common::backtrace::keep_frame();
    return b;
}

void show(const backtrace::Backtrace& b) {
    say(format<"status: {:?}\n">(b.status()));
    say(format<"display:\n{}\nend\n">(b));
    say(format<"alternate:\n{:#}\nend\n">(b));
    say(format<"debug: {:?}\n">(b));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quon;
    sys_common::thread_info::set(None, thread::Thread::new_(Some(String::from("main"))));
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "panic") {
        sys_common::backtrace::__quon_begin_short_backtrace([] {
            (void)panic::catch_unwind([] { probe_calls_raise(); });
        });
    } else if (mode == "inlined") {
        sys_common::backtrace::__quon_begin_short_backtrace([&] {
            (void)panic::catch_unwind([&] { probe_calls_inlined(argc); });
        });
    } else if (mode == "inlined_capture") {
        const backtrace::Backtrace b = probe_captures_inlined();
        say(format<"display:\n{}\nend\n">(b));
        say(format<"alternate:\n{:#}\nend\n">(b));
    } else if (mode == "capture" || mode == "force") {
        const backtrace::Backtrace b = probe_captures(mode == "force");
        show(b);
    }
    return 0;
}
