// The platform mutexes: `Mutex`, a normal (non-recursive) POSIX mutex, and
// `ReentrantMutex`, a recursive one.
//
// Both start as the static initialiser value, so either can live in
// constant-initialised storage. A POSIX mutex must not move once it has been
// locked or initialised by a call: the owners either keep it in static
// storage or on the heap, and call `init` at its final address.
//
// Lock and unlock are the bare calls with their results ignored: they fail
// only on misuse that the owners rule out (an uninitialised or foreign
// mutex), and they stay inline on the fast path.
#pragma once

#include <pthread.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/calls/pthread.hpp"

namespace quon::sys::unix {

// The sizes of this system's objects; the layouts of the owners rely on them.
static_assert(sizeof(pthread_mutex_t) == 40, "pthread_mutex_t is 40 bytes on this system");

namespace detail {

// Initialises `mutex` with an attribute of `type`: mutexattr_init,
// mutexattr_settype, mutex_init, then mutexattr_destroy, which runs on
// every path once the attribute was initialised. Returns 0, or the code of
// the first of the three checked calls that failed (the destroy's own result
// is not examined).
[[nodiscard]] int init_mutex_with_type(pthread_mutex_t* mutex, int type);

// Initialises `mutex` with `type`; a failure panics with "called
// `Result::unwrap()` on an `Err` value: " and the `io::Error` of the code.
void init_mutex_or_panic(pthread_mutex_t* mutex, int type);

}  // namespace detail

class Mutex {
public:
    // The static initialiser value: usable as it is, before any call.
    constexpr Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Re-initialises as a normal mutex, so that a thread locking a mutex it
    // already holds deadlocks rather than meeting undefined behaviour. At the
    // final address, before first use; panics on failure (see above).
    void init() { detail::init_mutex_or_panic(&inner_, PTHREAD_MUTEX_NORMAL); }

    [[gnu::always_inline]] void lock() { (void)unix::pthread_mutex_lock(&inner_); }
    [[nodiscard, gnu::always_inline]] bool try_lock() { return unix::pthread_mutex_trylock(&inner_) == 0; }
    [[gnu::always_inline]] void unlock() { (void)unix::pthread_mutex_unlock(&inner_); }
    // Unlocked, and not used again afterwards.
    void destroy() { (void)unix::pthread_mutex_destroy(&inner_); }

    // For the condition variable's wait calls.
    pthread_mutex_t* raw() { return &inner_; }

private:
    pthread_mutex_t inner_ = PTHREAD_MUTEX_INITIALIZER;
};

class ReentrantMutex {
public:
    // The static initialiser value: not usable until `init`.
    constexpr ReentrantMutex() = default;
    ReentrantMutex(const ReentrantMutex&) = delete;
    ReentrantMutex& operator=(const ReentrantMutex&) = delete;

    // Makes the mutex recursive. Once, at the final address, before first
    // use; panics on failure like `Mutex::init`.
    void init() { detail::init_mutex_or_panic(&inner_, PTHREAD_MUTEX_RECURSIVE); }

    [[gnu::always_inline]] void lock() { (void)unix::pthread_mutex_lock(&inner_); }
    [[nodiscard, gnu::always_inline]] bool try_lock() { return unix::pthread_mutex_trylock(&inner_) == 0; }
    [[gnu::always_inline]] void unlock() { (void)unix::pthread_mutex_unlock(&inner_); }
    void destroy() { (void)unix::pthread_mutex_destroy(&inner_); }

private:
    pthread_mutex_t inner_ = PTHREAD_MUTEX_INITIALIZER;
};

}  // namespace quon::sys::unix
