// The two forms of the platform mutex the rest of the library holds.
//
// `StaticMutex` lives in static storage as the static initialiser value: no
// call, no allocation, usable from code that runs before `main`. The
// library's global locks are of this kind. `MovableMutex` owns its mutex on
// the heap, so that the owner may move while the mutex stays put; it is the
// lock inside `sync::Mutex<T>` and the mutex a condition variable waits with.
#pragma once

#include "base/core/types.hpp"
#include "heap/boxed/box.hpp"
#include "hosted/sys/unix/mutex.hpp"

namespace quon::sys_common {

class StaticMutex {
public:
    // Unlocks the mutex when it ends.
    class [[nodiscard]] Guard {
    public:
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { mutex_->unlock(); }

    private:
        friend class StaticMutex;
        explicit Guard(sys::unix::Mutex& mutex) : mutex_(&mutex) {}
        sys::unix::Mutex* mutex_;
    };

    constexpr StaticMutex() = default;
    StaticMutex(const StaticMutex&) = delete;
    StaticMutex& operator=(const StaticMutex&) = delete;

    // Never destroyed: a thread may still run after static destructors began.

    [[gnu::always_inline]] Guard lock() {
        inner_.lock();
        return Guard(inner_);
    }

private:
    sys::unix::Mutex inner_;
};

class MovableMutex {
public:
    // A new normal (non-recursive) mutex on the heap. Panics when the system
    // fails to initialise it.
    MovableMutex() : inner_(Box<sys::unix::Mutex>::make()) { inner_->init(); }
    MovableMutex(MovableMutex&&) noexcept = default;
    MovableMutex& operator=(MovableMutex&& other) noexcept {
        if (this != &other) {
            release();
            inner_ = static_cast<Box<sys::unix::Mutex>&&>(other.inner_);
        }
        return *this;
    }
    // Unlocked by then. A moved-from mutex owns nothing.
    ~MovableMutex() { release(); }

    // The lock and unlock calls; their results are not examined.
    [[gnu::always_inline]] void raw_lock() { inner_->lock(); }
    [[nodiscard, gnu::always_inline]] bool try_lock() { return inner_->try_lock(); }
    [[gnu::always_inline]] void raw_unlock() { inner_->unlock(); }

    // The platform mutex, for condition-variable waits.
    sys::unix::Mutex& raw() { return *inner_; }

private:
    void release() {
        if (inner_.get() != nullptr) inner_->destroy();
    }

    Box<sys::unix::Mutex> inner_;  // null only when moved from
};

}  // namespace quon::sys_common
