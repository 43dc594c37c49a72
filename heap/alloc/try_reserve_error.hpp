// `TryReserveError`: why a growable buffer could not reserve room.
//
// Either the requested capacity or its byte size does not fit in 64 bits
// (`CapacityOverflow`), or the allocator refused a layout (`AllocError`). The
// value is the two words of a `Layout`; an alignment word of 0, which no real
// layout has, marks `CapacityOverflow`.
#pragma once

#include "base/alloc/layout.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"

namespace quon::alloc {

enum class TryReserveErrorKind : u8 { CapacityOverflow, AllocError };

class TryReserveError {
public:
    static constexpr TryReserveError capacity_overflow() { return TryReserveError(0, 0); }
    static constexpr TryReserveError alloc_error(Layout layout) {
        return TryReserveError(layout.size(), layout.align());
    }

    constexpr TryReserveErrorKind kind() const {
        return align_ == 0 ? TryReserveErrorKind::CapacityOverflow : TryReserveErrorKind::AllocError;
    }
    constexpr bool is_capacity_overflow() const { return align_ == 0; }
    // The refused layout; only meaningful for `AllocError`.
    constexpr Layout layout() const { return Layout::from_size_align_unchecked(size_, align_); }

    friend constexpr bool operator==(TryReserveError a, TryReserveError b) {
        return a.size_ == b.size_ && a.align_ == b.align_;
    }

private:
    constexpr TryReserveError(usize size, usize align) : size_(size), align_(align) {}

    usize size_;
    usize align_;  // 0: CapacityOverflow
};

}  // namespace quon::alloc

namespace quon::fmt {

// "memory allocation failed because ..." with the reason of the kind.
template <>
struct Impl<alloc::TryReserveError, Display> {
    static Result fmt(const alloc::TryReserveError& e, Formatter& f);
};
// `CapacityOverflow`, or `AllocError { layout: Layout { .. }, non_exhaustive: () }`.
template <>
struct Impl<alloc::TryReserveError, Debug> {
    static Result fmt(const alloc::TryReserveError& e, Formatter& f);
};

}  // namespace quon::fmt
