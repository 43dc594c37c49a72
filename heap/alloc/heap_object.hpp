// `HeapObject`: a base for polymorphic types whose objects live in blocks of
// the library's allocator.
//
// Deleting such an object through a pointer to its base runs the most-derived
// destructor, which hands the block back with the derived type's own size
// (sized deallocation), so the allocator always sees the layout it gave out.
#pragma once

#include <cstddef>
#include <new>

#include "base/core/types.hpp"
#include "heap/alloc/global.hpp"
#include "heap/alloc/oom.hpp"

namespace quon::alloc {

class HeapObject {
public:
    static void* operator new(std::size_t size) { return allocate(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__); }
    static void* operator new(std::size_t size, std::align_val_t align) {
        return allocate(size, static_cast<usize>(align));
    }
    static void operator delete(void* ptr, std::size_t size) {
        __quon_dealloc(ptr, size, __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    }
    static void operator delete(void* ptr, std::size_t size, std::align_val_t align) {
        __quon_dealloc(ptr, size, static_cast<usize>(align));
    }

private:
    static void* allocate(usize size, usize align) {
        void* p = __quon_alloc(size, align);
        if (p == nullptr) [[unlikely]]
            handle_alloc_error(Layout::from_size_align_unchecked(size, align));
        return p;
    }
};

}  // namespace quon::alloc
