// `System`: the handle of the C library's allocator, and the rules by which
// the default entry points `__qdl_*` choose among malloc, calloc, realloc and
// posix_memalign.
//
// A request with an alignment of at most `MIN_ALIGN` and a size of at least
// its alignment goes to malloc/calloc/realloc directly. Any other goes to
// posix_memalign with at least pointer alignment, except that an alignment
// above 2^31 fails (null) without calling the C library.
#pragma once

#include "base/alloc/layout.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "heap/alloc/global.hpp"

namespace quon::alloc {

// The alignment the C library's malloc, calloc and realloc guarantee.
inline constexpr usize MIN_ALIGN = 16;
// The largest alignment handed to posix_memalign.
inline constexpr usize MAX_SYSTEM_ALIGN = usize{1} << 31;

// Stateless; every operation returns null where the C library does.
struct System {
    void* allocate(Layout layout) const { return __qdl_alloc(layout.size(), layout.align()); }
    void* allocate_zeroed(Layout layout) const { return __qdl_alloc_zeroed(layout.size(), layout.align()); }
    void deallocate(void* ptr, Layout layout) const { __qdl_dealloc(ptr, layout.size(), layout.align()); }
    void* reallocate(void* ptr, Layout layout, usize new_size) const {
        return __qdl_realloc(ptr, layout.size(), layout.align(), new_size);
    }
};

}  // namespace quon::alloc

namespace quon::fmt {

// "System".
template <>
struct Impl<alloc::System, Debug> {
    static Result fmt(const alloc::System&, Formatter& f);
};

}  // namespace quon::fmt
