// Byte search over a byte slice: the first (`memchr`) or last (`memrchr`)
// position of a byte. Never reads outside the slice, never allocates.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"

namespace quon::slice {

// Index of the first byte equal to `x`, or none.
Option<usize> memchr(u8 x, Slice<const u8> text);
// Index of the last byte equal to `x`, or none.
Option<usize> memrchr(u8 x, Slice<const u8> text);

}  // namespace quon::slice
