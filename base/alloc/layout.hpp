// `Layout`: the size and alignment of an allocation request, and the two
// small error values of the allocation interface, `LayoutError` and
// `AllocError`.
//
// A `Layout` travels as the two machine words size, align; its alignment is
// never zero and always a power of two, and its size rounded up to the
// alignment fits in 64 bits.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/result/result.hpp"

namespace quon::alloc {

// A size and alignment that do not form a valid `Layout`.
struct LayoutError {
    // Kept empty so that no caller builds one on its own.
    Unit private_;
    friend constexpr bool operator==(LayoutError, LayoutError) { return true; }
};

// The allocator returned null.
struct AllocError {
    friend constexpr bool operator==(AllocError, AllocError) { return true; }
};

class Layout {
public:
    // Fails when `align` is not a power of two (zero included) or when `size`
    // rounded up to a multiple of `align` would exceed 2^64 - 1.
    static constexpr Result<Layout, LayoutError> from_size_align(usize size, usize align) {
        if (align == 0 || (align & (align - 1)) != 0) return Err(LayoutError{});
        if (size > ~usize{0} - (align - 1)) return Err(LayoutError{});
        return Ok(Layout(size, align));
    }

    // Trusts the caller that `align` is a power of two and the size fits.
    static constexpr Layout from_size_align_unchecked(usize size, usize align) { return Layout(size, align); }

    // The layout of one T.
    template <class T>
    static constexpr Layout of() {
        return Layout(sizeof(T), alignof(T));
    }

    // The layout of `n` consecutive T; fails when the byte size overflows.
    template <class T>
    static constexpr Result<Layout, LayoutError> array(usize n) {
        usize bytes = 0;
        if (__builtin_mul_overflow(n, sizeof(T), &bytes)) return Err(LayoutError{});
        return from_size_align(bytes, alignof(T));
    }

    constexpr usize size() const { return size_; }
    constexpr usize align() const { return align_; }

    friend constexpr bool operator==(Layout a, Layout b) { return a.size_ == b.size_ && a.align_ == b.align_; }

private:
    constexpr Layout(usize size, usize align) : size_(size), align_(align) {}

    // Field names and order are part of the interface (its Debug form shows them).
    usize size_;
    usize align_;
};

}  // namespace quon::alloc

namespace quon::fmt {

// `Layout { size_: 8, align_: 8 }`.
template <>
struct Impl<alloc::Layout, Debug> {
    static Result fmt(const alloc::Layout& layout, Formatter& f);
};
// "invalid parameters to Layout::from_size_align".
template <>
struct Impl<alloc::LayoutError, Display> {
    static Result fmt(const alloc::LayoutError& e, Formatter& f);
};
// `LayoutError { private: () }`.
template <>
struct Impl<alloc::LayoutError, Debug> {
    static Result fmt(const alloc::LayoutError& e, Formatter& f);
};
// "memory allocation failed".
template <>
struct Impl<alloc::AllocError, Display> {
    static Result fmt(const alloc::AllocError& e, Formatter& f);
};
// "AllocError".
template <>
struct Impl<alloc::AllocError, Debug> {
    static Result fmt(const alloc::AllocError& e, Formatter& f);
};

}  // namespace quon::fmt
