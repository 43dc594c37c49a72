// Thin wrappers over the calls that shape the address space: mapping,
// protecting and unmapping memory, the page size, and the stack limit that
// bounds how far the main thread's stack may grow.
//
// `mmap`, `mprotect` and `munmap` pass through the fault seam; an injected
// failure returns what the call returns on failure (MAP_FAILED or −1) with
// `errno` set to the injected value, without reaching the system. The length
// is recorded as the amount.
#pragma once

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/calls/env.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

// The mapping's address, or MAP_FAILED with `errno` set.
inline void* mmap(void* address, usize length, int protection, int flags, int fd, off_t offset) {
    usize amount = length;
    if (fault::Verdict v = fault::before_transfer(fault::Call::Mmap, amount, static_cast<u64>(flags)); v.error != 0)
        [[unlikely]] {
        *compat::__error() = v.error;
        return MAP_FAILED;
    }
    return ::mmap(address, length, protection, flags, fd, offset);
}

// 0, or −1 with `errno` set. The protection is recorded as the detail.
inline int mprotect(void* address, usize length, int protection) {
    usize amount = length;
    if (fault::Verdict v = fault::before_transfer(fault::Call::Mprotect, amount, static_cast<u64>(protection));
        v.error != 0) [[unlikely]] {
        *compat::__error() = v.error;
        return -1;
    }
    return ::mprotect(address, length, protection);
}

// 0, or −1 with `errno` set.
inline int munmap(void* address, usize length) {
    usize amount = length;
    if (fault::Verdict v = fault::before_transfer(fault::Call::Munmap, amount); v.error != 0) [[unlikely]] {
        *compat::__error() = v.error;
        return -1;
    }
    return ::munmap(address, length);
}

// The size of a memory page, through `sysconf` (and so through the seam:
// an injected failure reads as −1 converted).
inline usize page_size() { return static_cast<usize>(unix::sysconf(_SC_PAGESIZE)); }

// `getrlimit(RLIMIT_STACK)`: 0, or −1 with `errno` set. Reading a limit
// cannot fail for a valid resource, so the call bypasses the seam.
inline int getrlimit_stack(rlimit* limit) { return ::getrlimit(RLIMIT_STACK, limit); }

}  // namespace quon::sys::unix
