// The system allocator behind the allocation entry points: malloc, calloc,
// realloc, and posix_memalign for alignments malloc does not guarantee.
#include <cstdlib>
#include <cstring>

#include "base/core/types.hpp"
#include "heap/alloc/global.hpp"

namespace {

using quon::usize;

// The alignment malloc, calloc and realloc guarantee.
constexpr usize MIN_ALIGN = 16;
// posix_memalign takes at most this alignment here; larger requests fail.
constexpr usize MAX_ALIGN = usize{1} << 31;

void* aligned_malloc(usize size, usize align) {
    if (align > MAX_ALIGN) return nullptr;
    void* p = nullptr;
    if (posix_memalign(&p, align > sizeof(void*) ? align : sizeof(void*), size) != 0) return nullptr;
    return p;
}

}  // namespace

extern "C" {

void* __qdl_alloc(usize size, usize align) {
    if (align <= MIN_ALIGN && align <= size) return std::malloc(size);
    return aligned_malloc(size, align);
}

void* __qdl_alloc_zeroed(usize size, usize align) {
    if (align <= MIN_ALIGN && align <= size) return std::calloc(size, 1);
    void* p = aligned_malloc(size, align);
    if (p != nullptr) std::memset(p, 0, size);
    return p;
}

void __qdl_dealloc(void* ptr, usize, usize) { std::free(ptr); }

void* __qdl_realloc(void* ptr, usize old_size, usize align, usize new_size) {
    if (align <= MIN_ALIGN && align <= new_size) return std::realloc(ptr, new_size);
    // A fresh block; the old one stays untouched when that fails.
    void* p = __qdl_alloc(new_size, align);
    if (p == nullptr) return nullptr;
    std::memcpy(p, ptr, old_size < new_size ? old_size : new_size);
    std::free(ptr);
    return p;
}

void __qg_oom(usize, usize) { std::abort(); }

}
