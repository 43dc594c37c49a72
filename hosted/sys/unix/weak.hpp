// `Weak`: an optional operating-system function, looked up by name the first
// time it is wanted and cached for the life of the process.
//
// A caller declares one static `Weak` per function, with the name as a
// string literal:
//
//     constinit sys::unix::Weak FCLONEFILEAT("fclonefileat");
//     using Fn = int (*)(int, int, const char*, u32);
//     if (Fn f = FCLONEFILEAT.get<Fn>()) ... else ... the function is absent
//
// The cache is one atomic address word: 1 means not looked up yet, 0 means
// absent, anything else is the function's address. Two threads that meet an
// unlooked-up word may both look the name up; they store the same value, so
// the only cost of the race is a second lookup. Constant initialisation (no
// constructor runs at load time) lets a `Weak` be used from any other
// static initialiser.
//
// The name must contain exactly one 0 byte, its last: a literal with an
// interior 0 ("a\0b") names no function and is absent without a lookup.
#pragma once

#include <atomic>

#include "base/core/types.hpp"

namespace quon::sys::unix {

class Weak {
public:
    // `name` is kept by pointer: a string literal, or any array that lives
    // as long as this `Weak`.
    template <usize N>
    constexpr explicit Weak(const char (&name)[N]) : name_(name), len_with_nul_(N), address_(UNRESOLVED) {}

    Weak(const Weak&) = delete;
    Weak& operator=(const Weak&) = delete;

    // The function's address, or null when no loaded object defines it.
    [[nodiscard]] void* get() const {
        const usize word = address_.load(std::memory_order_acquire);
        if (word == UNRESOLVED) [[unlikely]]
            return resolve();
        return reinterpret_cast<void*>(word);
    }
    // The same, as the function pointer type `F`.
    template <class F>
    [[nodiscard]] F get() const {
        return reinterpret_cast<F>(get());
    }

    // The name as given, with its terminator.
    const char* name() const { return name_; }

private:
    static constexpr usize UNRESOLVED = 1;

    // Looks the name up and stores the outcome (0 when absent).
    [[gnu::cold]] void* resolve() const;

    const char* name_;
    usize len_with_nul_;
    mutable std::atomic<usize> address_;
};

}  // namespace quon::sys::unix
