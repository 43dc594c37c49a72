// The two forms of the platform reader-writer lock: `StaticRWLock` in static
// storage (the panic-hook lock is one), constant-initialised and never
// destroyed, and `MovableRWLock` on the heap, inside `sync::RwLock<T>`.
#pragma once

#include "base/core/types.hpp"
#include "heap/boxed/box.hpp"
#include "hosted/sys/unix/rwlock.hpp"

namespace quon::sys_common {

class StaticRWLock {
public:
    // Releases a read lock when it ends.
    class [[nodiscard]] ReadGuard {
    public:
        ReadGuard(const ReadGuard&) = delete;
        ReadGuard& operator=(const ReadGuard&) = delete;
        ~ReadGuard() { lock_->read_unlock(); }

    private:
        friend class StaticRWLock;
        explicit ReadGuard(sys::unix::RWLock& lock) : lock_(&lock) {}
        sys::unix::RWLock* lock_;
    };
    // Releases the write lock when it ends.
    class [[nodiscard]] WriteGuard {
    public:
        WriteGuard(const WriteGuard&) = delete;
        WriteGuard& operator=(const WriteGuard&) = delete;
        ~WriteGuard() { lock_->write_unlock(); }

    private:
        friend class StaticRWLock;
        explicit WriteGuard(sys::unix::RWLock& lock) : lock_(&lock) {}
        sys::unix::RWLock* lock_;
    };

    constexpr StaticRWLock() = default;
    StaticRWLock(const StaticRWLock&) = delete;
    StaticRWLock& operator=(const StaticRWLock&) = delete;

    // Panic as the platform lock's `read` and `write` do.
    ReadGuard read() {
        inner_.read();
        return ReadGuard(inner_);
    }
    WriteGuard write() {
        inner_.write();
        return WriteGuard(inner_);
    }

private:
    sys::unix::RWLock inner_;
};

class MovableRWLock {
public:
    MovableRWLock() : inner_(Box<sys::unix::RWLock>::make()) {}
    MovableRWLock(MovableRWLock&&) noexcept = default;
    MovableRWLock& operator=(MovableRWLock&& other) noexcept {
        if (this != &other) {
            release();
            inner_ = static_cast<Box<sys::unix::RWLock>&&>(other.inner_);
        }
        return *this;
    }
    // Unlocked by then. A moved-from lock owns nothing.
    ~MovableRWLock() { release(); }

    [[gnu::always_inline]] void read() { inner_->read(); }
    [[nodiscard]] bool try_read() { return inner_->try_read(); }
    [[gnu::always_inline]] void read_unlock() { inner_->read_unlock(); }
    [[gnu::always_inline]] void write() { inner_->write(); }
    [[nodiscard]] bool try_write() { return inner_->try_write(); }
    [[gnu::always_inline]] void write_unlock() { inner_->write_unlock(); }

private:
    void release() {
        if (inner_.get() != nullptr) inner_->destroy();
    }

    Box<sys::unix::RWLock> inner_;  // null only when moved from
};

}  // namespace quon::sys_common
