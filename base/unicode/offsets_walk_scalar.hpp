// The linear walk of a skip search, one offset at a time.
#pragma once

#include "base/core/types.hpp"

namespace quon::unicode::detail {

inline usize walk_offsets_scalar(const u8* offsets, usize start, usize last, u32 target) {
    u32 sum = 0;
    usize k = start;
    for (; k < last; ++k) {
        sum += offsets[k];
        if (sum > target) break;
    }
    return k;
}

}  // namespace quon::unicode::detail
