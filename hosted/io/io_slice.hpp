// `IoSlice` and `IoSliceMut`: one buffer of a vectored transfer.
//
// Both are laid out exactly as the platform's `struct iovec` (base pointer,
// then length), so a list of them is handed to `readv`/`writev` as it is,
// without copying. The platform layer checks the layout at compile time
// (`sys::unix::IovecLayout`). Neither owns its bytes.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/panic/location.hpp"
#include "base/slice/slice.hpp"

namespace quon::sys::unix {
struct IovecLayout;
}

namespace quon::io {

namespace detail {
[[noreturn, gnu::cold]] void advance_beyond_length(Location loc);

// Drops the leading buffers whose lengths, summed, do not exceed `n` (a
// buffer goes when the running sum including it is <= n), then moves the
// start of the first remaining buffer forward by the rest of `n`. Nothing is
// moved when no buffer remains.
template <class Buffer>
void advance_slices(Slice<Buffer>& buffers, usize n, Location loc) {
    usize dropped = 0;
    usize consumed = 0;
    for (const Buffer& b : buffers) {
        if (consumed + b.len() > n) break;
        consumed += b.len();
        ++dropped;
    }
    buffers = buffers.slice_unchecked(dropped, buffers.len());
    if (!buffers.is_empty()) buffers.data()[0].advance(n - consumed, loc);
}
}  // namespace detail

// A read-only buffer of a vectored write.
class IoSlice {
public:
    constexpr IoSlice() : base_(nullptr), len_(0) {}
    explicit constexpr IoSlice(Slice<const u8> bytes) : base_(bytes.data()), len_(bytes.len()) {}

    constexpr const u8* data() const { return base_; }
    constexpr usize len() const { return len_; }
    constexpr bool is_empty() const { return len_ == 0; }
    constexpr Slice<const u8> as_slice() const { return Slice<const u8>(base_, len_); }

    // Moves the start forward by `n` bytes; panics with "advancing IoSlice
    // beyond its length" when `n` exceeds the length.
    void advance(usize n, Location loc = Location::caller()) {
        if (n > len_) [[unlikely]]
            detail::advance_beyond_length(loc);
        base_ += n;
        len_ -= n;
    }

    // Advances a list of buffers by `n` bytes in total: whole buffers are
    // dropped from the front of the view, the first remaining one is
    // shortened in place. Panics as `advance` does when the rest of `n` is
    // larger than that buffer.
    static void advance_slices(Slice<IoSlice>& slices, usize n, Location loc = Location::caller()) {
        detail::advance_slices(slices, n, loc);
    }

private:
    friend struct sys::unix::IovecLayout;

    const u8* base_;
    usize len_;
};

// A writable buffer of a vectored read.
class IoSliceMut {
public:
    constexpr IoSliceMut() : base_(nullptr), len_(0) {}
    explicit constexpr IoSliceMut(Slice<u8> bytes) : base_(bytes.data()), len_(bytes.len()) {}

    constexpr u8* data() const { return base_; }
    constexpr usize len() const { return len_; }
    constexpr bool is_empty() const { return len_ == 0; }
    constexpr Slice<u8> as_mut_slice() const { return Slice<u8>(base_, len_); }
    constexpr Slice<const u8> as_slice() const { return Slice<const u8>(base_, len_); }

    // As `IoSlice::advance`.
    void advance(usize n, Location loc = Location::caller()) {
        if (n > len_) [[unlikely]]
            detail::advance_beyond_length(loc);
        base_ += n;
        len_ -= n;
    }

    // As `IoSlice::advance_slices`.
    static void advance_slices(Slice<IoSliceMut>& slices, usize n, Location loc = Location::caller()) {
        detail::advance_slices(slices, n, loc);
    }

private:
    friend struct sys::unix::IovecLayout;

    u8* base_;
    usize len_;
};

}  // namespace quon::io

namespace quon::fmt {

// The bytes as a list of numbers: `[97, 98]`.
template <>
struct Impl<io::IoSlice, Debug> {
    static Result fmt(const io::IoSlice& s, Formatter& f);
};
template <>
struct Impl<io::IoSliceMut, Debug> {
    static Result fmt(const io::IoSliceMut& s, Formatter& f);
};

}  // namespace quon::fmt
