// Byte search over a byte slice: the first (`memchr`) or last (`memrchr`)
// position of a byte. Never reads outside the slice, never allocates.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"

namespace quon::slice {

// The searches proper: the index, or NOT_FOUND. A plain word travels back in
// a register; the option is built inline at the caller.
inline constexpr usize NOT_FOUND = ~usize{0};
usize memchr_raw(u8 x, const u8* p, usize n);
usize memrchr_raw(u8 x, const u8* p, usize n);

// Index of the first byte equal to `x`, or none.
inline Option<usize> memchr(u8 x, Slice<const u8> text) {
    usize i = memchr_raw(x, text.data(), text.len());
    if (i == NOT_FOUND) return None;
    return Some(i);
}
// Index of the last byte equal to `x`, or none.
inline Option<usize> memrchr(u8 x, Slice<const u8> text) {
    usize i = memrchr_raw(x, text.data(), text.len());
    if (i == NOT_FOUND) return None;
    return Some(i);
}

}  // namespace quon::slice
