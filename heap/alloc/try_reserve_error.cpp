/*
 * Renders a failed reservation as a sentence for `Display` or a variant-like form for `Debug`,
 * both choosing by the zero-alignment test.
 */
#include "heap/alloc/try_reserve_error.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"

namespace quon::fmt {

Result Impl<alloc::TryReserveError, Display>::fmt(const alloc::TryReserveError& e, Formatter& f) {
    // A failed first write ends here, so the reason never appears without its prefix.
    if (f.write_str("memory allocation failed").is_err()) return err();
    return f.write_str(e.is_capacity_overflow() ? str(" because the computed capacity exceeded the collection's maximum")
                                                : str(" because the memory allocator returned a error"));
}

Result Impl<alloc::TryReserveError, Debug>::fmt(const alloc::TryReserveError& e, Formatter& f) {
    // Returning first keeps `layout()` from building a `Layout` with alignment 0.
    if (e.is_capacity_overflow()) return f.write_str("CapacityOverflow");
    const alloc::Layout layout = e.layout();
    const Unit non_exhaustive;
    return f.debug_struct("AllocError").field("layout", layout).field("non_exhaustive", non_exhaustive).finish();
}

}  // namespace quon::fmt
