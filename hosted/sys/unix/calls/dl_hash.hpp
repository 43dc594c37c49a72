// Thin wrappers for the random source's fallback: the lookup of an optional
// function in the default search scope, and the open of a device file.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/calls/io.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

// `dlsym(RTLD_DEFAULT, name)`: the address, or null when the name is not
// found. An injected failure gives null without a lookup.
inline void* dlsym_default(const char* name) {
    if (fault::Verdict v = fault::before(fault::Call::HashDlsym); v.error != 0) [[unlikely]]
        return nullptr;
    return ::dlsym(RTLD_DEFAULT, name);
}

// `open(path, O_RDONLY | O_CLOEXEC)`: the descriptor, or −1 with `errno` set.
inline int open_read_only(const char* path) {
    if (fault::Verdict v = fault::before(fault::Call::HashOpen); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return ::open(path, O_RDONLY | O_CLOEXEC);
}

}  // namespace quon::sys::unix
