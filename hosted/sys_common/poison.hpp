// Lock poisoning: a lock released while its holder panics is marked, and
// every later acquisition reports the mark alongside the guard it got.
//
// `Flag` is the mark; `Guard` remembers whether the acquiring thread was
// already panicking, so that only a panic that began while the lock was held
// poisons it. `PoisonError<G>` carries the guard of a poisoned lock (the lock
// is held either way); `TryLockError<G>` adds the case of a lock that was
// busy. `LockResult<G>` and `TryLockResult<G>` are the results of the lock
// operations.
#pragma once

#include <atomic>
#include <type_traits>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/result/result.hpp"
#include "base/str/str.hpp"
#include "hosted/panicking/panic_count.hpp"

namespace quon::sys_common::poison {

// Whether the calling thread was panicking when it took the lock.
struct Guard {
    bool panicking;
};

template <class G>
class PoisonError;

// The poison mark of one lock. Read and written only by the thread holding
// the lock, hence relaxed; once set it stays set.
class Flag {
public:
    constexpr Flag() = default;
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

    // Called right after the lock is taken: the guard, or a `PoisonError`
    // holding it when the flag is set.
    [[nodiscard, gnu::always_inline]] Result<Guard, PoisonError<Guard>> borrow() const;

    // Called right before the lock is released: poisons the lock when the
    // thread began panicking while holding it.
    [[gnu::always_inline]] void done(const Guard& guard) {
        if (panicking_now() && !guard.panicking) [[unlikely]]
            failed_.store(true, std::memory_order_relaxed);
    }

    [[nodiscard, gnu::always_inline]] bool get() const { return failed_.load(std::memory_order_relaxed); }

    // Whether the calling thread is panicking: one relaxed load while no
    // thread in the process panics. Every lock and release inlines this.
    [[nodiscard, gnu::always_inline]] static bool panicking_now() { return panicking::panicking(); }

private:
    std::atomic<bool> failed_{false};
};

// A lock was acquired, but a holder once panicked while holding it. Holds
// the guard.
template <class G>
class PoisonError {
public:
    explicit PoisonError(G&& guard) : guard_(static_cast<G&&>(guard)) {}

    // The guard, handed out: the lock stays usable although poisoned.
    [[nodiscard]] G into_inner() && { return static_cast<G&&>(guard_); }
    [[nodiscard]] const G& get_ref() const { return guard_; }
    [[nodiscard]] G& get_mut() { return guard_; }

private:
    G guard_;
};

template <class G>
class TryLockError {
public:
    enum class Kind : u8 { Poisoned, WouldBlock };

    // The lock was taken but is poisoned.
    explicit TryLockError(PoisonError<G>&& poisoned)
        : kind_(Kind::Poisoned), poisoned_(static_cast<PoisonError<G>&&>(poisoned)) {}
    // The lock is held elsewhere.
    static TryLockError would_block() { return TryLockError(); }

    TryLockError(TryLockError&& other) noexcept(std::is_nothrow_move_constructible_v<G>) : kind_(other.kind_) {
        if (kind_ == Kind::Poisoned)
            ::new (static_cast<void*>(&poisoned_)) PoisonError<G>(static_cast<PoisonError<G>&&>(other.poisoned_));
    }
    TryLockError& operator=(TryLockError&&) = delete;
    ~TryLockError() {
        if (kind_ == Kind::Poisoned) poisoned_.~PoisonError<G>();
    }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] bool is_poisoned() const { return kind_ == Kind::Poisoned; }
    [[nodiscard]] bool is_would_block() const { return kind_ == Kind::WouldBlock; }
    // Only when `is_poisoned()`.
    [[nodiscard]] PoisonError<G>& poisoned() { return poisoned_; }
    [[nodiscard]] const PoisonError<G>& poisoned() const { return poisoned_; }

private:
    TryLockError() : kind_(Kind::WouldBlock) {}

    Kind kind_;
    union {
        PoisonError<G> poisoned_;  // when kind_ is Poisoned
    };
};

template <class G>
using LockResult = Result<G, PoisonError<G>>;
template <class G>
using TryLockResult = Result<G, TryLockError<G>>;

[[gnu::always_inline]] inline Result<Guard, PoisonError<Guard>> Flag::borrow() const {
    Guard guard{panicking_now()};
    if (get()) [[unlikely]]
        return Err(PoisonError<Guard>(static_cast<Guard&&>(guard)));
    return Ok(guard);
}

// The result of `borrow`, with the poison guard turned into the lock's own
// guard by `make(poison_guard)`: Ok(guard) or Err(PoisonError(guard)).
template <class F>
[[gnu::always_inline]] inline auto map_result(Result<Guard, PoisonError<Guard>>&& borrowed, F&& make)
    -> LockResult<decltype(make(Guard{}))> {
    using G = decltype(make(Guard{}));
    if (borrowed.is_ok()) [[likely]]
        return Ok(make(borrowed.value()));
    return Err(PoisonError<G>(make(borrowed.error().get_ref())));
}

// "poisoned lock: another task failed inside"
inline constexpr str POISONED_TEXT = "poisoned lock: another task failed inside";
// "try_lock failed because the operation would block"
inline constexpr str WOULD_BLOCK_TEXT = "try_lock failed because the operation would block";

namespace detail {
fmt::Result fmt_poison_error_debug(fmt::Formatter& f);
fmt::Result fmt_poison_error_display(fmt::Formatter& f);
fmt::Result fmt_try_lock_error_debug(bool poisoned, fmt::Formatter& f);
fmt::Result fmt_try_lock_error_display(bool poisoned, fmt::Formatter& f);
}  // namespace detail

}  // namespace quon::sys_common::poison

namespace quon::fmt {

// The text "PoisonError { inner: .. }" in the Debug form of a string (quoted,
// escaped): the guard inside is not shown.
template <class G>
struct Impl<sys_common::poison::PoisonError<G>, Debug> {
    static Result fmt(const sys_common::poison::PoisonError<G>&, Formatter& f) {
        return sys_common::poison::detail::fmt_poison_error_debug(f);
    }
};
// "poisoned lock: another task failed inside", padded.
template <class G>
struct Impl<sys_common::poison::PoisonError<G>, Display> {
    static Result fmt(const sys_common::poison::PoisonError<G>&, Formatter& f) {
        return sys_common::poison::detail::fmt_poison_error_display(f);
    }
};
// The text "Poisoned(..)" or "WouldBlock" in the Debug form of a string.
template <class G>
struct Impl<sys_common::poison::TryLockError<G>, Debug> {
    static Result fmt(const sys_common::poison::TryLockError<G>& e, Formatter& f) {
        return sys_common::poison::detail::fmt_try_lock_error_debug(e.is_poisoned(), f);
    }
};
// The poisoned text, or "try_lock failed because the operation would block", padded.
template <class G>
struct Impl<sys_common::poison::TryLockError<G>, Display> {
    static Result fmt(const sys_common::poison::TryLockError<G>& e, Formatter& f) {
        return sys_common::poison::detail::fmt_try_lock_error_display(e.is_poisoned(), f);
    }
};

}  // namespace quon::fmt
