// Thin wrapper over the dynamic loader's symbol lookup. It passes through
// the fault seam, then makes its call and returns the call's value
// unchanged. An injected failure reads as a symbol that is not there (null),
// without reaching the loader.
#pragma once

#include <dlfcn.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

// The address of `name` in the default search order of the loaded objects,
// or null when no object defines it.
inline void* dlsym_default(const char* name) {
    if (fault::Verdict v = fault::before(fault::Call::Dlsym); v.error != 0) [[unlikely]]
        return nullptr;
    return ::dlsym(RTLD_DEFAULT, name);
}

}  // namespace quon::sys::unix
