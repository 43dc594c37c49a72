/*
 * Passes allocation requests on to the hosted layer's defaults with their arguments unchanged, so
 * a null result reaches the caller as it is.
 */
#include "heap/alloc/global.hpp"

#include "base/fmt/formatter.hpp"

extern "C" {

void* __quon_alloc(quon::usize size, quon::usize align) { return __qdl_alloc(size, align); }
void __quon_dealloc(void* ptr, quon::usize size, quon::usize align) { __qdl_dealloc(ptr, size, align); }
void* __quon_realloc(void* ptr, quon::usize old_size, quon::usize align, quon::usize new_size) {
    return __qdl_realloc(ptr, old_size, align, new_size);
}
void* __quon_alloc_zeroed(quon::usize size, quon::usize align) { return __qdl_alloc_zeroed(size, align); }
// Both ends are `[[noreturn]]`, so control never comes back to the allocation site.
void __quon_alloc_error_handler(quon::usize size, quon::usize align) { __qg_oom(size, align); }

}

namespace quon::fmt {

Result Impl<alloc::Global, Debug>::fmt(const alloc::Global&, Formatter& f) { return f.write_str("Global"); }

}  // namespace quon::fmt
