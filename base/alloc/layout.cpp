/*
 * Writes the text forms of a layout and of the two allocation errors; each body hands the
 * formatter's own Result straight back, so a failed write reaches the caller.
 */
#include "base/alloc/layout.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"

namespace quon::fmt {

Result Impl<alloc::Layout, Debug>::fmt(const alloc::Layout& layout, Formatter& f) {
    const usize size = layout.size();
    const usize align = layout.align();
    // The labels repeat the private field names, trailing underscore included, so renaming a field
    // means editing these strings too.
    return f.debug_struct("Layout").field("size_", size).field("align_", align).finish();
}

Result Impl<alloc::LayoutError, Display>::fmt(const alloc::LayoutError&, Formatter& f) {
    return f.write_str("invalid parameters to Layout::from_size_align");
}

Result Impl<alloc::LayoutError, Debug>::fmt(const alloc::LayoutError& e, Formatter& f) {
    return f.debug_struct("LayoutError").field("private", e.private_).finish();
}

Result Impl<alloc::AllocError, Display>::fmt(const alloc::AllocError&, Formatter& f) {
    return f.write_str("memory allocation failed");
}

Result Impl<alloc::AllocError, Debug>::fmt(const alloc::AllocError&, Formatter& f) {
    return f.write_str("AllocError");
}

}  // namespace quon::fmt
