// Program start-up and shutdown.
//
// The C-level entry a program's `main` calls:
//
//     int main(int argc, char** argv) {
//         return quon::rt::lang_start(argc, argv, [] { ...; return 0; });
//     }
//
// `lang_start_internal` prepares the process (descriptors 0-2 present,
// SIGPIPE ignored, the main thread's stack guard and overflow handler, the
// main thread named "main"), runs `main` under a panic catch, runs the
// one-time cleanup (buffered standard output is written out, the exit
// callables run) and returns the exit code: main's value, or 101 after a
// panic (whose message the panic hook has printed).
#pragma once

#include <type_traits>

#include "base/core/types.hpp"
#include "hosted/sys_common/backtrace.hpp"

extern "C" {

// The program's main as C sees it: `call(context)` returns the exit code.
// A panic may leave `call`; a C++ exception must not.
struct QuonMain {
    void* context;
    quon::i32 (*call)(void* context);
};

// `argc` and `argv` are accepted and not stored: the command line is the one
// the library captured when it was loaded. Called once, on the initial
// thread, before any other library thread exists.
quon::isize lang_start_internal(const QuonMain* main, quon::isize argc, const quon::u8* const* argv);
}

namespace quon::rt {

// The wrapper a compiler would emit around a program's main: `f` returns an
// `i32` (or nothing, which gives 0) and runs between the short-backtrace
// markers. Returns the exit code for `main` to return.
template <class F>
int lang_start(int argc, char** argv, F&& f) {
    using Held = std::remove_reference_t<F>;
    QuonMain entry{const_cast<void*>(static_cast<const void*>(&f)), [](void* context) -> i32 {
                       Held& body = *static_cast<Held*>(context);
                       if constexpr (std::is_void_v<std::invoke_result_t<Held&>>) {
                           sys_common::backtrace::__quon_begin_short_backtrace(body);
                           return 0;
                       } else {
                           return static_cast<i32>(sys_common::backtrace::__quon_begin_short_backtrace(body));
                       }
                   }};
    return static_cast<int>(
        lang_start_internal(&entry, static_cast<isize>(argc), reinterpret_cast<const u8* const*>(argv)));
}

}  // namespace quon::rt
