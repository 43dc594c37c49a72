// Platform-neutral pieces of the system allocator.
#pragma once

#include "base/core/types.hpp"

namespace quon::sys_common::alloc {

// Reallocation for the cases `realloc` cannot serve (an alignment above what
// the C library guarantees, or a new size below the alignment): a fresh block
// for (new_size, align), the first min(old_size, new_size) bytes copied over,
// then the old block freed. On null the old block is untouched and valid.
void* realloc_fallback(void* ptr, usize old_size, usize align, usize new_size);

}  // namespace quon::sys_common::alloc
