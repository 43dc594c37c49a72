// The linear walk of a skip search: the first index k in [start, last) at
// which offsets[start] + ... + offsets[k] exceeds `target`, or `last` when
// there is none.
//
// Picks the 16-lane SSE2 walk where the target has it and the scalar walk
// otherwise; both give the same index.
#pragma once

#if defined(__SSE2__)
#include "base/unicode/offsets_walk_sse2.hpp"
#else
#include "base/unicode/offsets_walk_scalar.hpp"

namespace quon::unicode::detail {
// `size` (the length of the array) is unused: this walk never reads past `last`.
inline usize walk_offsets(const u8* offsets, usize /*size*/, usize start, usize last, u32 target) {
    return walk_offsets_scalar(offsets, start, last, target);
}
}  // namespace quon::unicode::detail
#endif
