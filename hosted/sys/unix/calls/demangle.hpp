// Thin wrapper over the C++ runtime's name demangler, found by name at first
// use so that no program needs the C++ runtime linked for it. Absent runtime
// or a name it rejects: false, `out` untouched.
#pragma once

#include <stdlib.h>

#include "base/core/types.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/sys/unix/weak.hpp"

namespace quon::sys::unix {

// Appends the demangled form of the 0-terminated `name` to `out`.
inline bool demangle_cxx(const char* name, Vec<u8>& out) {
    constinit static Weak CXA_DEMANGLE("__cxa_demangle");
    using Fn = char* (*)(const char*, char*, usize*, int*);
    const Fn f = CXA_DEMANGLE.get<Fn>();
    if (f == nullptr) return false;
    int status = 0;
    char* text = f(name, nullptr, nullptr, &status);
    if (text == nullptr) return false;
    if (status == 0) {
        usize len = 0;
        while (text[len] != 0) ++len;
        out.extend_from_slice(Slice<const u8>(reinterpret_cast<const u8*>(text), len));
    }
    ::free(text);
    return status == 0;
}

}  // namespace quon::sys::unix
