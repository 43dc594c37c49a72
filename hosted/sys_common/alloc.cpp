/*
 * Moves a block by allocating, copying and freeing, in that order.
 */
#include "hosted/sys_common/alloc.hpp"

#include "heap/alloc/global.hpp"

namespace quon::sys_common::alloc {

void* realloc_fallback(void* ptr, usize old_size, usize align, usize new_size) {
    void* fresh = __qdl_alloc(new_size, align);
    if (fresh == nullptr) return nullptr;
    // The smaller size fits both blocks: 64 to 16 copies 16.
    const usize kept = old_size < new_size ? old_size : new_size;
    if (kept != 0) mem::copy(fresh, ptr, kept);
    __qdl_dealloc(ptr, old_size, align);
    return fresh;
}

}  // namespace quon::sys_common::alloc
