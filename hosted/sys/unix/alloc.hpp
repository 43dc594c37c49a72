// The C library's allocator, one thin inline wrapper per call, so that the
// system allocator's common case stays a single direct call.
#pragma once

#include <cstdlib>

#include "base/core/types.hpp"

namespace quon::sys::unix {

inline void* malloc(usize size) { return std::malloc(size); }
inline void* calloc(usize count, usize size) { return std::calloc(count, size); }
inline void* realloc(void* ptr, usize size) { return std::realloc(ptr, size); }
inline void free(void* ptr) { std::free(ptr); }
// A block aligned to `align` (a power of two, at least the pointer size), or
// null when the C library refuses.
inline void* posix_memalign(usize align, usize size) {
    void* p = nullptr;
    if (::posix_memalign(&p, align, size) != 0) return nullptr;
    return p;
}

}  // namespace quon::sys::unix
