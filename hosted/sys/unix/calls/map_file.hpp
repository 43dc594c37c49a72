// Thin wrapper: a whole file mapped read-only and private, for readers that
// look at a file's bytes without copying them. Goes through `mmap`'s fault
// seam.
#pragma once

#include <sys/mman.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/calls/mman.hpp"

namespace quon::sys::unix {

// The mapping of `length` bytes of `fd` from offset 0, or null on failure.
inline const u8* map_file_readonly(int fd, usize length) {
    void* p = unix::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<const u8*>(p);
}

}  // namespace quon::sys::unix
