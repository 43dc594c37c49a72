// The C-level allocation entry points the compiler calls by fixed names, and
// `Global`, the handle through which the library itself allocates.
//
// Each `__quon_*` entry point is a single jump to its default, `__qdl_*`,
// supplied by the hosted layer's system allocator. Every size and alignment is
// an unsigned 64-bit word; an alignment is a power of two.
#pragma once

#include "base/alloc/layout.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"

extern "C" {
// A block of `size` bytes aligned to `align`, or null.
void* __quon_alloc(quon::usize size, quon::usize align);
// Releases a block obtained with the same size and alignment.
void __quon_dealloc(void* ptr, quon::usize size, quon::usize align);
// Resizes a block; on null the old block is still valid and unchanged.
void* __quon_realloc(void* ptr, quon::usize old_size, quon::usize align, quon::usize new_size);
// As `__quon_alloc`, with every byte zero.
void* __quon_alloc_zeroed(quon::usize size, quon::usize align);
// Internal to the library: the out-of-memory end of every allocation site.
[[noreturn]] __attribute__((visibility("hidden"))) void __quon_alloc_error_handler(quon::usize size,
                                                                                  quon::usize align);

// The defaults behind them, supplied by the hosted layer.
void* __qdl_alloc(quon::usize size, quon::usize align);
void __qdl_dealloc(void* ptr, quon::usize size, quon::usize align);
void* __qdl_realloc(void* ptr, quon::usize old_size, quon::usize align, quon::usize new_size);
void* __qdl_alloc_zeroed(quon::usize size, quon::usize align);
// The hosted out-of-memory end: runs the allocation-error hook and aborts.
[[noreturn]] void __qg_oom(quon::usize size, quon::usize align);
// The allocation layer's own out-of-memory handler, for programs built
// without the hosted layer: panics with "memory allocation of {size} bytes
// failed". The hosted chain never calls it.
[[noreturn]] void __qdl_oom(quon::usize size, quon::usize align);
}

namespace quon::alloc {

// The stateless handle of whatever the `__quon_*` entry points resolve to.
// Each operation returns null where the entry point does; none of them calls
// `handle_alloc_error`.
struct Global {
    void* allocate(Layout layout) const { return __quon_alloc(layout.size(), layout.align()); }
    void* allocate_zeroed(Layout layout) const { return __quon_alloc_zeroed(layout.size(), layout.align()); }
    void deallocate(void* ptr, Layout layout) const { __quon_dealloc(ptr, layout.size(), layout.align()); }
    // `layout` describes the block as it is now.
    void* reallocate(void* ptr, Layout layout, usize new_size) const {
        return __quon_realloc(ptr, layout.size(), layout.align(), new_size);
    }
};

}  // namespace quon::alloc

namespace quon::fmt {

// "Global".
template <>
struct Impl<alloc::Global, Debug> {
    static Result fmt(const alloc::Global&, Formatter& f);
};

}  // namespace quon::fmt
