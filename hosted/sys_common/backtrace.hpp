// What the panic runtime needs of backtraces: the setting read from
// `QUON_BACKTRACE`, the process-wide backtrace lock, and the two marker
// frames that bound the short form of a printed backtrace.
#pragma once

#include <atomic>
#include <type_traits>

#include "base/core/types.hpp"
#include "hosted/sys_common/mutex.hpp"

namespace quon::sys_common::backtrace {

enum class PrintFmt : u8 { Short = 0, Full = 1 };

// The backtrace setting: print (in a style), or not.
class QuonBacktrace {
public:
    enum class Kind : u8 { Print, Disabled, RuntimeDisabled };

    static constexpr QuonBacktrace print(PrintFmt style) { return QuonBacktrace(Kind::Print, style); }
    static constexpr QuonBacktrace disabled() { return QuonBacktrace(Kind::Disabled, PrintFmt::Short); }
    static constexpr QuonBacktrace runtime_disabled() {
        return QuonBacktrace(Kind::RuntimeDisabled, PrintFmt::Short);
    }

    [[nodiscard]] constexpr Kind kind() const { return kind_; }
    // The style; meaningful for `Print` only.
    [[nodiscard]] constexpr PrintFmt style() const { return style_; }
    friend constexpr bool operator==(QuonBacktrace, QuonBacktrace) = default;

private:
    constexpr QuonBacktrace(Kind kind, PrintFmt style) : kind_(kind), style_(style) {}
    Kind kind_;
    PrintFmt style_;
};

// The cached setting: 0 = not read yet, 1 = no backtrace, 2 = short, any
// other value = full.
extern std::atomic<usize> ENABLED;

// The setting. The first call reads `QUON_BACKTRACE`: unset or "0" gives
// `RuntimeDisabled`, "full" the full style, any other value (the empty one
// too) the short style. Later calls return the cached answer, whatever the
// variable holds by then.
[[nodiscard]] QuonBacktrace quon_backtrace_env();

// The backtrace lock: held around every capture, resolution and print of a
// backtrace, so that two threads' backtraces never interleave. It is not
// recursive, so the thread holding it records that it does: a panic raised
// under it (the nested panic it may cause requests a full backtrace) must
// not try to print one, or it would wait for itself forever.
class [[nodiscard]] LockGuard {
public:
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
    ~LockGuard();

private:
    friend LockGuard lock();
    LockGuard();
    StaticMutex::Guard guard_;
};

// Waits for the backtrace lock. A thread that holds it already must not call
// this (check `lock_held()` first).
LockGuard lock();
// Whether the calling thread holds the backtrace lock.
[[nodiscard]] bool lock_held();

// Keeps the call before it a real call, never a jump: a frame that ends by
// calling its closure would otherwise vanish from the stack.
[[gnu::always_inline]] inline void keep_frame() { asm volatile("" ::: "memory"); }

// Calls `f` as a real call inside the calling frame: the body both
// markers share, inlined into each so that each stays a frame of its own.
template <class F>
[[gnu::always_inline]] inline std::invoke_result_t<F&&> call_keeping_frame(F&& f) {
    using R = std::invoke_result_t<F&&>;
    if constexpr (std::is_void_v<R>) {
        static_cast<F&&>(f)();
        keep_frame();
    } else {
        R result = static_cast<F&&>(f)();
        keep_frame();
        return static_cast<R&&>(result);
    }
}

// The marker frame below which a short backtrace hides everything: the
// panic handler and `begin_panic` run their work through it.
template <class F>
[[gnu::noinline]] std::invoke_result_t<F&&> __quon_end_short_backtrace(F&& f) {
    return call_keeping_frame(static_cast<F&&>(f));
}

// The marker frame above which a short backtrace cuts everything off: the
// wrappers that run a spawned thread's function (and a program's entry
// function) call it through this. Compiled into the code that uses it.
template <class F>
[[gnu::noinline]] std::invoke_result_t<F&&> __quon_begin_short_backtrace(F&& f) {
    return call_keeping_frame(static_cast<F&&>(f));
}

}  // namespace quon::sys_common::backtrace
