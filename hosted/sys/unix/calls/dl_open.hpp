// Thin wrappers over opening a shared library at run time and looking a name
// up in it. Both pass through the fault seam; an injected failure reads as a
// library or symbol that is not there (null), without reaching the loader.
#pragma once

#include <dlfcn.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

// Loads `name` (searched as the loader searches) with its symbols kept out
// of the global scope, so that loading it changes no other lookup in the
// process. Null when it cannot be loaded. The library stays loaded for the
// life of the process.
inline void* dlopen_local(const char* name) {
    if (fault::Verdict v = fault::before(fault::Call::Dlopen); v.error != 0) [[unlikely]]
        return nullptr;
    return ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
}

// The address of `name` in the library `handle` (or those it depends on),
// or null when none defines it.
inline void* dlsym_in(void* handle, const char* name) {
    if (fault::Verdict v = fault::before(fault::Call::Dlsym); v.error != 0) [[unlikely]]
        return nullptr;
    return ::dlsym(handle, name);
}

}  // namespace quon::sys::unix
