/*
 * Does the allocation work of `RawVec<T>` in bytes and alignment alone; growth hands failure back
 * as a value, while shrinking goes straight to the allocation error handler.
 */
#include "heap/raw_vec/raw_vec.hpp"

#include "base/panicking/entry.hpp"

namespace quon::raw_vec {

void capacity_overflow() { panicking::panic("capacity overflow"); }

void shrink_above_capacity() { panicking::panic("Tried to shrink to a larger capacity"); }

void handle_reserve_error(alloc::TryReserveError error) {
    if (error.is_capacity_overflow()) capacity_overflow();
    // Reached only for allocation errors, since `capacity_overflow` does not return.
    alloc::handle_alloc_error(error.layout());
}

Result<void*, alloc::TryReserveError> finish_grow(void* ptr, usize old_bytes, usize new_bytes, usize align) {
    void* p;
    // `grow_to` passes 0 for elements not trivially copyable even when a block exists, then
    // relocates them and frees it itself.
    if (old_bytes != 0)
        p = __quon_realloc(ptr, old_bytes, align, new_bytes);
    else if (new_bytes != 0)
        p = __quon_alloc(new_bytes, align);
    else
        return Ok(reinterpret_cast<void*>(static_cast<usize>(align)));
    if (p == nullptr) return Err(alloc::TryReserveError::alloc_error(alloc::Layout::from_size_align_unchecked(new_bytes, align)));
    return Ok(p);
}

void* shrink_block(void* ptr, usize old_bytes, usize new_bytes, usize align) {
    if (new_bytes == 0) {
        __quon_dealloc(ptr, old_bytes, align);
        // For 4-byte alignment this is address 4; the caller then sets capacity 0, so `release`
        // never frees it.
        return reinterpret_cast<void*>(static_cast<usize>(align));
    }
    void* p = __quon_realloc(ptr, old_bytes, align, new_bytes);
    if (p == nullptr) [[unlikely]]
        alloc::handle_alloc_error(alloc::Layout::from_size_align_unchecked(new_bytes, align));
    return p;
}

}  // namespace quon::raw_vec
