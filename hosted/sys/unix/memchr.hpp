// The byte searches of the hosted layer: forward search is the C library's
// `memchr`; backward search is the freestanding one, since the target platform
// has no `memrchr`.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"

namespace quon::sys::unix {

// Index of the first byte equal to `x`, or none.
Option<usize> memchr(u8 x, Slice<const u8> text);
// Index of the last byte equal to `x`, or none.
Option<usize> memrchr(u8 x, Slice<const u8> text);

}  // namespace quon::sys::unix
