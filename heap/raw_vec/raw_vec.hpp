// `RawVec<T>`: the storage of every growable array (`Vec`, `String`, the
// OS-string and path buffers): a pointer to the elements and the capacity in
// elements. It knows nothing of how many elements are initialised; its owner
// passes that length to every growth operation.
//
// Invariants: capacity * sizeof(T) fits in 64 bits; with capacity 0 the
// pointer is the dangling pointer (the value alignof(T), never read, written
// or freed); otherwise it owns a block of capacity * sizeof(T) bytes aligned
// to alignof(T), obtained through the `__quon_*` entry points.
//
// Growth policy. `reserve` grows to the largest of twice the capacity, the
// required capacity and `MIN_NON_ZERO_CAP`, so a run of pushes costs amortised
// constant time; `reserve_exact` grows to exactly the required capacity. The
// check "is there room" is inline; the growth itself is one out-of-line
// function per element type, and the shared reallocation step
// (`raw_vec::finish_grow`) is out of line and shared by all of them.
//
// Elements that are trivially copyable move with their block (`realloc`).
// Any other element type may hold pointers into itself, so its live elements
// are move-constructed into a fresh block and destroyed in the old one.
#pragma once

#include "base/alloc/layout.hpp"
#include "base/core/traits.hpp"
#include "base/core/types.hpp"
#include "base/result/result.hpp"
#include "heap/alloc/global.hpp"
#include "heap/alloc/oom.hpp"
#include "heap/alloc/try_reserve_error.hpp"
#include "heap/raw_vec/elements.hpp"

namespace quon {

namespace raw_vec {

// The smallest capacity an amortised grow produces for elements of `size`
// bytes. Bytes start at 8, since a smaller block would cost the allocator just
// as much; elements up to 1 KiB start at 4; beyond that a single element is
// already a sizeable block, and vectors of such elements are often short, so
// growth starts at 1.
constexpr usize min_non_zero_cap(usize size) {
    if (size == 1) return 8;
    if (size <= 1024) return 4;
    return 1;
}

// Panics with "capacity overflow".
[[noreturn, gnu::cold]] void capacity_overflow();

// The panicking end of a failed reservation: capacity overflow panics, an
// allocation error goes to `handle_alloc_error` with the refused layout.
[[noreturn, gnu::cold]] void handle_reserve_error(alloc::TryReserveError error);

// The shared grow step. Moves the block at `ptr` (of `old_bytes` bytes, or no
// block when `old_bytes` is 0) to a block of `new_bytes` bytes aligned to
// `align`, through `__quon_realloc` or `__quon_alloc`. On failure the old
// block is untouched and the error carries the layout (new_bytes, align).
[[gnu::noinline]] Result<void*, alloc::TryReserveError> finish_grow(void* ptr, usize old_bytes, usize new_bytes,
                                                                    usize align);

// Reduces the block at `ptr` (`old_bytes` > 0) to `new_bytes` bytes: frees it
// and returns the dangling pointer `align` when `new_bytes` is 0, otherwise
// reallocates, calling `handle_alloc_error` on failure.
[[gnu::noinline]] void* shrink_block(void* ptr, usize old_bytes, usize new_bytes, usize align);

// Panics with "Tried to shrink to a larger capacity".
[[noreturn, gnu::cold]] void shrink_above_capacity();

}  // namespace raw_vec

template <class T>
class RawVec {
    static_assert(!std::is_reference_v<T>, "RawVec holds objects");
    // Growing moves the live elements to a new block; a move that could throw
    // halfway would leave elements in neither block.
    static_assert(std::is_nothrow_move_constructible_v<T>, "elements of a growable array must move without throwing");

public:
    static constexpr usize MIN_NON_ZERO_CAP = raw_vec::min_non_zero_cap(sizeof(T));

    RawVec() : ptr_(dangling()), cap_(0) {}

    // Capacity for exactly `capacity` elements: no block for 0, else one
    // allocation (zero-filled when `zeroed`). A byte size above 2^64 - 1
    // panics with "capacity overflow"; a refused allocation goes to
    // `handle_alloc_error`.
    static RawVec with_capacity(usize capacity) { return RawVec(capacity, false); }
    static RawVec with_capacity_zeroed(usize capacity) { return RawVec(capacity, true); }

    // Takes over a block obtained with capacity * sizeof(T) bytes and
    // alignof(T), or the dangling pointer with capacity 0.
    static RawVec from_raw_parts(T* ptr, usize capacity) {
        RawVec v;
        v.ptr_ = ptr;
        v.cap_ = capacity;
        return v;
    }

    RawVec(RawVec&& other) noexcept : ptr_(other.ptr_), cap_(other.cap_) {
        other.ptr_ = dangling();
        other.cap_ = 0;
    }
    RawVec& operator=(RawVec&& other) noexcept {
        if (this != &other) {
            release();
            ptr_ = other.ptr_;
            cap_ = other.cap_;
            other.ptr_ = dangling();
            other.cap_ = 0;
        }
        return *this;
    }
    RawVec(const RawVec&) = delete;
    RawVec& operator=(const RawVec&) = delete;

    ~RawVec() { release(); }

    T* ptr() const { return ptr_; }
    usize capacity() const { return cap_; }

    // Gives up the block without freeing it; this buffer becomes empty.
    T* leak() {
        T* p = ptr_;
        ptr_ = dangling();
        cap_ = 0;
        return p;
    }

    // Ensures room for `additional` elements after the first `length`.
    void reserve(usize length, usize additional) {
        if (needs_to_grow(length, additional)) [[unlikely]]
            reserve_slow(length, additional);
    }
    void reserve_exact(usize length, usize additional) {
        if (needs_to_grow(length, additional)) [[unlikely]]
            reserve_exact_slow(length, additional);
    }
    // The same growth, reporting failure instead of panicking; on failure the
    // buffer is exactly as it was.
    Result<Unit, alloc::TryReserveError> try_reserve(usize length, usize additional) {
        if (!needs_to_grow(length, additional)) return Ok();
        return grow_amortized(length, additional);
    }
    Result<Unit, alloc::TryReserveError> try_reserve_exact(usize length, usize additional) {
        if (!needs_to_grow(length, additional)) return Ok();
        return grow_exact(length, additional);
    }

    // Reduces the capacity to `amount` elements; the first `length` (at most
    // `amount`) are live and kept. Panics with "Tried to shrink to a larger
    // capacity" when `amount` exceeds the capacity.
    void shrink_to_fit(usize amount, usize length) {
        if (amount > cap_) [[unlikely]]
            raw_vec::shrink_above_capacity();
        if (cap_ == 0 || amount == cap_) return;
        if constexpr (std::is_trivially_copyable_v<T>) {
            (void)length;
            ptr_ = static_cast<T*>(raw_vec::shrink_block(ptr_, cap_ * sizeof(T), amount * sizeof(T), alignof(T)));
        } else {
            T* fresh = dangling();
            if (amount != 0) {
                fresh = static_cast<T*>(__quon_alloc(amount * sizeof(T), alignof(T)));
                if (fresh == nullptr) [[unlikely]]
                    alloc::handle_alloc_error(alloc::Layout::from_size_align_unchecked(amount * sizeof(T), alignof(T)));
                raw_vec::relocate(fresh, ptr_, length);
            }
            __quon_dealloc(ptr_, cap_ * sizeof(T), alignof(T));
            ptr_ = fresh;
        }
        cap_ = amount;
    }
    // The same for a buffer of plain data, all of whose `amount` first
    // elements are kept.
    void shrink_to_fit(usize amount)
        requires std::is_trivially_copyable_v<T>
    {
        shrink_to_fit(amount, amount);
    }

    static T* dangling() { return reinterpret_cast<T*>(static_cast<usize>(alignof(T))); }

private:
    RawVec(usize capacity, bool zeroed) : ptr_(dangling()), cap_(0) {
        if (capacity == 0) return;
        usize bytes = 0;
        if (__builtin_mul_overflow(capacity, sizeof(T), &bytes)) raw_vec::capacity_overflow();
        void* p = zeroed ? __quon_alloc_zeroed(bytes, alignof(T)) : __quon_alloc(bytes, alignof(T));
        if (p == nullptr) [[unlikely]]
            alloc::handle_alloc_error(alloc::Layout::from_size_align_unchecked(bytes, alignof(T)));
        ptr_ = static_cast<T*>(p);
        cap_ = capacity;
    }

    bool needs_to_grow(usize length, usize additional) const { return additional > cap_ - length; }

    void release() {
        if (cap_ != 0) __quon_dealloc(ptr_, cap_ * sizeof(T), alignof(T));
    }

    [[gnu::noinline]] void reserve_slow(usize length, usize additional) {
        Result<Unit, alloc::TryReserveError> r = grow_amortized(length, additional);
        if (r.is_err()) raw_vec::handle_reserve_error(r.error());
    }
    [[gnu::noinline]] void reserve_exact_slow(usize length, usize additional) {
        Result<Unit, alloc::TryReserveError> r = grow_exact(length, additional);
        if (r.is_err()) raw_vec::handle_reserve_error(r.error());
    }

    Result<Unit, alloc::TryReserveError> grow_amortized(usize length, usize additional) {
        usize required = 0;
        if (__builtin_add_overflow(length, additional, &required))
            return Err(alloc::TryReserveError::capacity_overflow());
        // Saturating: for bytes the capacity alone may exceed 2^63, and a
        // saturated value then fails below exactly as the true one would.
        usize doubled = 0;
        if (__builtin_mul_overflow(cap_, usize{2}, &doubled)) doubled = ~usize{0};
        usize new_cap = doubled > required ? doubled : required;
        if (new_cap < MIN_NON_ZERO_CAP) new_cap = MIN_NON_ZERO_CAP;
        return grow_to(new_cap, length);
    }

    Result<Unit, alloc::TryReserveError> grow_exact(usize length, usize additional) {
        usize required = 0;
        if (__builtin_add_overflow(length, additional, &required))
            return Err(alloc::TryReserveError::capacity_overflow());
        return grow_to(required, length);
    }

    // Moves the `length` live elements to a block of `new_cap` elements.
    Result<Unit, alloc::TryReserveError> grow_to(usize new_cap, usize length) {
        usize new_bytes = 0;
        if (__builtin_mul_overflow(new_cap, sizeof(T), &new_bytes))
            return Err(alloc::TryReserveError::capacity_overflow());
        const usize old_bytes = cap_ * sizeof(T);
        if constexpr (std::is_trivially_copyable_v<T>) {
            (void)length;
            Result<void*, alloc::TryReserveError> r =
                raw_vec::finish_grow(cap_ != 0 ? ptr_ : nullptr, old_bytes, new_bytes, alignof(T));
            if (r.is_err()) return Err(r.error());
            ptr_ = static_cast<T*>(r.value());
        } else {
            Result<void*, alloc::TryReserveError> r = raw_vec::finish_grow(nullptr, 0, new_bytes, alignof(T));
            if (r.is_err()) return Err(r.error());
            T* fresh = static_cast<T*>(r.value());
            if (cap_ != 0) {
                raw_vec::relocate(fresh, ptr_, length);
                __quon_dealloc(ptr_, old_bytes, alignof(T));
            }
            ptr_ = fresh;
        }
        cap_ = new_bytes / sizeof(T);
        return Ok();
    }

    T* ptr_;
    usize cap_;
};

}  // namespace quon
