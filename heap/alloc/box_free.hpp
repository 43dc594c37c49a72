// Releasing the block of a single heap object.
#pragma once

#include "base/alloc/layout.hpp"
#include "heap/alloc/global.hpp"

namespace quon::alloc {

// Frees the block at `ptr` through `__quon_dealloc` when the object's size is
// non-zero; a zero-sized object never had a block, so nothing happens.
inline void box_free(void* ptr, Layout layout) {
    if (layout.size() != 0) __quon_dealloc(ptr, layout.size(), layout.align());
}

}  // namespace quon::alloc
