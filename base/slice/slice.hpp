// `Slice<T>`: a borrowed, contiguous run of elements (pointer and length).
#pragma once

#include "base/core/types.hpp"
#include "base/panicking/entry.hpp"

namespace quon {

template <class T>
class Slice {
public:
    constexpr Slice() : ptr_(nullptr), len_(0) {}
    constexpr Slice(T* ptr, usize len) : ptr_(ptr), len_(len) {}
    template <usize N>
    constexpr Slice(T (&array)[N]) : ptr_(array), len_(N) {}
    // A slice of mutable elements converts to a slice of const elements.
    template <class U>
        requires(__is_same(const U, T) && !__is_same(U, T))
    constexpr Slice(Slice<U> other) : ptr_(other.data()), len_(other.len()) {}

    constexpr T* data() const { return ptr_; }
    constexpr usize len() const { return len_; }
    constexpr bool is_empty() const { return len_ == 0; }
    // The names generic C++ code expects, beside `len` and `is_empty`.
    constexpr usize size() const { return len_; }
    constexpr bool empty() const { return len_ == 0; }
    constexpr T* begin() const { return ptr_; }
    constexpr T* end() const { return ptr_ + len_; }

    // Checked element access: an index at or past the end panics with the
    // bounds-check message. An operator cannot take the caller's position as
    // a defaulted argument, so its panic names this line; `at` names the
    // caller's.
    constexpr T& operator[](usize index) const {
        if (index >= len_) [[unlikely]]
            panicking::panic_bounds_check(index, len_);
        return ptr_[index];
    }
    constexpr T& at(usize index, Location loc = Location::caller()) const {
        if (index >= len_) [[unlikely]]
            panicking::panic_bounds_check(index, len_, loc);
        return ptr_[index];
    }

    // Sub-slice [from, to) without checks.
    constexpr Slice slice_unchecked(usize from, usize to) const { return Slice(ptr_ + from, to - from); }

private:
    T* ptr_;
    usize len_;
};

}  // namespace quon
