// Thin wrapper over the lookup of an optional function in the default search
// scope.
#pragma once

#include <dlfcn.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

// `dlsym(RTLD_DEFAULT, name)`: the address, or null when the name is not
// found. An injected failure gives null without a lookup.
inline void* dlsym_default(const char* name) {
    if (fault::Verdict v = fault::before(fault::Call::HashDlsym); v.error != 0) [[unlikely]]
        return nullptr;
    return ::dlsym(RTLD_DEFAULT, name);
}

}  // namespace quon::sys::unix
