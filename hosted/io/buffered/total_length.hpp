// The summed length of a list of vectored-transfer buffers.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"

namespace quon::io::detail {

// The sum of the buffers' lengths, or the largest value when it overflows:
// buffers may overlap, so the sum is not bounded by the address space.
template <class Buffer>
usize total_length(Slice<Buffer> bufs) {
    usize total = 0;
    for (const Buffer& b : bufs)
        if (__builtin_add_overflow(total, b.len(), &total)) return ~usize{0};
    return total;
}

}  // namespace quon::io::detail
