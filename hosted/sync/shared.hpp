// `Shared<T>`: a thread-safe, atomically reference-counted handle of one value
// on the heap, and `Weak<T>`, its non-owning form.
//
// One block holds the strong count, the weak count and the value. The value
// is destroyed when the last `Shared` goes; the block is freed when the last
// `Weak` goes, where all the `Shared` handles together hold one weak
// reference. So the weak count is the number of `Weak` handles plus one while
// any `Shared` exists.
//
// Orderings: an increment is relaxed (a new handle is made from an existing
// one, which already keeps the block alive); a decrement is a release, and the
// one that reaches zero is followed by an acquire load of the count, so that
// every use of the value through other handles happens before its
// destruction.
//
// Every increment checks the old count against `MAX_REFCOUNT`: a count above
// it (reached only by leaking handles in bulk) aborts the process before the
// count can wrap and free a block still in use.
//
// The value is reached through `*` and `->` from any handle. `Shared` itself
// makes no access exclusive: a value that is changed while shared guards
// itself (atomics, a mutex).
#pragma once

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>

#include "base/alloc/layout.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/formatter.hpp"
#include "base/option/option.hpp"
#include "heap/alloc/global.hpp"
#include "heap/alloc/oom.hpp"

namespace quon::sync {

namespace detail {

// The largest count an increment may find: isize::MAX.
inline constexpr usize MAX_REFCOUNT = static_cast<usize>(~usize{0} >> 1);

// The weak count while `get_mut` checks for uniqueness; `downgrade` waits
// until it is gone.
inline constexpr usize WEAK_LOCKED = ~usize{0};

// Ends the process: a count passed `MAX_REFCOUNT`.
[[noreturn, gnu::cold]] void refcount_overflow();

template <class T>
struct SharedInner {
    std::atomic<usize> strong;
    std::atomic<usize> weak;
    alignas(T) unsigned char storage[sizeof(T)];  // the value while strong > 0

    T* data() { return std::launder(reinterpret_cast<T*>(storage)); }

    static constexpr alloc::Layout layout() { return alloc::Layout::of<SharedInner>(); }

    // Drops one weak reference; frees the block with the last one.
    void release_weak() {
        if (weak.fetch_sub(1, std::memory_order_release) != 1) return;
        (void)weak.load(std::memory_order_acquire);  // see `Shared::~Shared`
        alloc::Global().deallocate(this, layout());
    }
};

}  // namespace detail

template <class T>
class Weak;

template <class T>
class Shared {
    using Inner = detail::SharedInner<T>;

public:
    // A new block with strong = weak = 1, holding T(args...). A refused
    // allocation goes to `handle_alloc_error`; if the constructor throws, the
    // block is freed again.
    template <class... Args>
    [[nodiscard]] static Shared make(Args&&... args) {
        void* block = alloc::Global().allocate(Inner::layout());
        if (block == nullptr) [[unlikely]]
            alloc::handle_alloc_error(Inner::layout());
        Inner* inner = static_cast<Inner*>(block);
        struct FreeOnThrow {
            void* block;
            ~FreeOnThrow() {
                if (block != nullptr) alloc::Global().deallocate(block, Inner::layout());
            }
        } guard{block};
        ::new (static_cast<void*>(inner->storage)) T(static_cast<Args&&>(args)...);
        guard.block = nullptr;
        ::new (&inner->strong) std::atomic<usize>(1);
        ::new (&inner->weak) std::atomic<usize>(1);
        return Shared(inner);
    }

    // Another strong reference to the same value.
    Shared(const Shared& other) : inner_(other.inner_) { increment(inner_->strong); }
    [[nodiscard]] Shared clone() const { return Shared(*this); }
    // Takes over `other`'s reference; `other` then holds none and may only be
    // assigned to or destroyed.
    Shared(Shared&& other) noexcept : inner_(other.inner_) { other.inner_ = nullptr; }
    Shared& operator=(const Shared& other) {
        Shared copy(other);
        swap(copy);
        return *this;
    }
    Shared& operator=(Shared&& other) noexcept {
        Shared taken(static_cast<Shared&&>(other));
        swap(taken);
        return *this;
    }
    ~Shared() {
        if (inner_ == nullptr) return;
        if (inner_->strong.fetch_sub(1, std::memory_order_release) != 1) return;
        // Acquire what every other handle released: the load reads the
        // value our decrement wrote, the end of the release sequence of all
        // earlier decrements. (It does what an acquire fence would, in a
        // form the thread sanitizer understands.)
        (void)inner_->strong.load(std::memory_order_acquire);
        drop_slow(inner_);
    }

    void swap(Shared& other) noexcept {
        Inner* t = inner_;
        inner_ = other.inner_;
        other.inner_ = t;
    }

    T& operator*() const { return *inner_->data(); }
    T* operator->() const { return inner_->data(); }
    T* get() const { return inner_->data(); }

    // A weak reference to the same block.
    [[nodiscard]] Weak<T> downgrade() const {
        usize current = inner_->weak.load(std::memory_order_relaxed);
        for (;;) {
            if (current == detail::WEAK_LOCKED) {
                // `get_mut` is checking for uniqueness on another handle;
                // it restores the count at once.
                current = inner_->weak.load(std::memory_order_relaxed);
                continue;
            }
            if (current > detail::MAX_REFCOUNT) [[unlikely]]
                detail::refcount_overflow();
            if (inner_->weak.compare_exchange_weak(current, current + 1, std::memory_order_acquire,
                                                   std::memory_order_relaxed))
                return Weak<T>(inner_);
        }
    }

    // The number of `Shared` handles. Another thread may change it at once.
    [[nodiscard]] usize strong_count() const { return inner_->strong.load(std::memory_order_seq_cst); }
    // The number of `Weak` handles (not counting the one the strong handles
    // hold together).
    [[nodiscard]] usize weak_count() const {
        const usize n = inner_->weak.load(std::memory_order_seq_cst);
        return n == detail::WEAK_LOCKED ? 0 : n - 1;
    }

    // The value for exclusive use when this is the only handle of the block,
    // strong or weak; null otherwise.
    [[nodiscard]] T* get_mut() {
        // Locking the weak count at 1 (no `Weak` exists) keeps `downgrade`
        // from making one while the strong count is read.
        usize expected = 1;
        if (!inner_->weak.compare_exchange_strong(expected, detail::WEAK_LOCKED, std::memory_order_acquire,
                                                  std::memory_order_relaxed))
            return nullptr;
        const bool unique = inner_->strong.load(std::memory_order_acquire) == 1;
        inner_->weak.store(1, std::memory_order_release);
        return unique ? inner_->data() : nullptr;
    }

    // Whether both handles share one block.
    [[nodiscard]] static bool ptr_eq(const Shared& a, const Shared& b) { return a.inner_ == b.inner_; }

    // Gives up this handle's strong reference as the address of the value;
    // `from_raw` takes it back. The handle then holds none.
    [[nodiscard]] T* into_raw() && {
        T* value = inner_->data();
        inner_ = nullptr;
        return value;
    }
    // Takes over a strong reference released by `into_raw`.
    [[nodiscard]] static Shared from_raw(T* value) {
        unsigned char* storage = reinterpret_cast<unsigned char*>(value);
        return Shared(reinterpret_cast<Inner*>(storage - offsetof(Inner, storage)));
    }

private:
    friend class Weak<T>;

    explicit Shared(Inner* inner) : inner_(inner) {}

    static void increment(std::atomic<usize>& count) {
        if (count.fetch_add(1, std::memory_order_relaxed) > detail::MAX_REFCOUNT) [[unlikely]]
            detail::refcount_overflow();
    }

    [[gnu::noinline]] static void drop_slow(Inner* inner) {
        inner->data()->~T();
        inner->release_weak();  // the weak reference of all the strong ones
    }

    Inner* inner_;  // null only when moved from
};

template <class T>
class Weak {
    using Inner = detail::SharedInner<T>;

public:
    // A weak handle of no block: `upgrade` gives None, both counts are 0.
    constexpr Weak() : inner_(nullptr) {}

    Weak(const Weak& other) : inner_(other.inner_) {
        if (inner_ != nullptr) Shared<T>::increment(inner_->weak);
    }
    Weak(Weak&& other) noexcept : inner_(other.inner_) { other.inner_ = nullptr; }
    Weak& operator=(const Weak& other) {
        Weak copy(other);
        swap(copy);
        return *this;
    }
    Weak& operator=(Weak&& other) noexcept {
        Weak taken(static_cast<Weak&&>(other));
        swap(taken);
        return *this;
    }
    ~Weak() {
        if (inner_ != nullptr) inner_->release_weak();
    }
    [[nodiscard]] Weak clone() const { return Weak(*this); }

    void swap(Weak& other) noexcept {
        Inner* t = inner_;
        inner_ = other.inner_;
        other.inner_ = t;
    }

    // A strong handle, unless the value is already gone.
    [[nodiscard]] Option<Shared<T>> upgrade() const {
        if (inner_ == nullptr) return None;
        usize n = inner_->strong.load(std::memory_order_relaxed);
        for (;;) {
            if (n == 0) return None;
            if (n > detail::MAX_REFCOUNT) [[unlikely]]
                detail::refcount_overflow();
            // Acquire: the value seen through the new handle is the one the
            // strong handles published.
            if (inner_->strong.compare_exchange_weak(n, n + 1, std::memory_order_acquire, std::memory_order_relaxed))
                return Some(Shared<T>(inner_));
        }
    }

    [[nodiscard]] usize strong_count() const {
        return inner_ == nullptr ? 0 : inner_->strong.load(std::memory_order_seq_cst);
    }
    // The number of `Weak` handles; 0 once the value is gone.
    [[nodiscard]] usize weak_count() const {
        if (inner_ == nullptr) return 0;
        const usize weak = inner_->weak.load(std::memory_order_seq_cst);
        const usize strong = inner_->strong.load(std::memory_order_seq_cst);
        return strong == 0 ? 0 : weak - 1;
    }

    // Whether both handles point to one block (or both to none).
    [[nodiscard]] static bool ptr_eq(const Weak& a, const Weak& b) { return a.inner_ == b.inner_; }

private:
    friend class Shared<T>;

    explicit Weak(Inner* inner) : inner_(inner) {}

    Inner* inner_;  // null: no block
};

}  // namespace quon::sync

namespace quon::fmt {

// The value's own Debug form.
template <class T>
    requires Implements<T, Debug>
struct Impl<sync::Shared<T>, Debug> {
    static Result fmt(const sync::Shared<T>& s, Formatter& f) { return Impl<T, Debug>::fmt(*s, f); }
};
// The value's own Display form.
template <class T>
    requires Implements<T, Display>
struct Impl<sync::Shared<T>, Display> {
    static Result fmt(const sync::Shared<T>& s, Formatter& f) { return Impl<T, Display>::fmt(*s, f); }
};
// "(Weak)".
template <class T>
struct Impl<sync::Weak<T>, Debug> {
    static Result fmt(const sync::Weak<T>&, Formatter& f) { return f.write_str("(Weak)"); }
};

}  // namespace quon::fmt
