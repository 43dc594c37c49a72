/*
 * Splits each request between the plain C calls and posix_memalign by size and alignment. Blocks
 * from either side are released by the same free, so the choice is not recorded anywhere.
 */
#include "hosted/alloc/system.hpp"

#include "base/fmt/formatter.hpp"
#include "hosted/sys/unix/alloc.hpp"
#include "hosted/sys_common/alloc.hpp"

namespace quon::alloc {
namespace {

// posix_memalign requires at least the pointer size.
constexpr usize POINTER_ALIGN = sizeof(void*);

// With align 8, size 24 passes, while size 4 fails the second test and goes to posix_memalign.
bool malloc_serves(usize size, usize align) { return align <= MIN_ALIGN && align <= size; }

void* aligned_malloc(usize size, usize align) {
    if (align > MAX_SYSTEM_ALIGN) return nullptr;
    return sys::unix::posix_memalign(align > POINTER_ALIGN ? align : POINTER_ALIGN, size);
}

}  // namespace
}  // namespace quon::alloc

extern "C" {

using quon::usize;

void* __qdl_alloc(usize size, usize align) {
    if (quon::alloc::malloc_serves(size, align)) return quon::sys::unix::malloc(size);
    return quon::alloc::aligned_malloc(size, align);
}

void* __qdl_alloc_zeroed(usize size, usize align) {
    if (quon::alloc::malloc_serves(size, align)) return quon::sys::unix::calloc(size, 1);
    void* p = quon::alloc::aligned_malloc(size, align);
    // Unlike calloc, posix_memalign leaves the memory uninitialised, so it is cleared here unless
    // the request failed.
    if (p != nullptr) quon::mem::fill(p, 0, size);
    return p;
}

void __qdl_dealloc(void* ptr, usize, usize) { quon::sys::unix::free(ptr); }

void* __qdl_realloc(void* ptr, usize old_size, usize align, usize new_size) {
    // Only the new size is tested: realloc also accepts a block that came from posix_memalign, and
    // an align that passes is within its guarantee.
    if (quon::alloc::malloc_serves(new_size, align)) return quon::sys::unix::realloc(ptr, new_size);
    return quon::sys_common::alloc::realloc_fallback(ptr, old_size, align, new_size);
}

}

namespace quon::fmt {

Result Impl<alloc::System, Debug>::fmt(const alloc::System&, Formatter& f) { return f.write_str("System"); }

}  // namespace quon::fmt
