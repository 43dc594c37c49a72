/*
 * Splits a refused layout into the two words the C-level handler takes.
 */
#include "heap/alloc/oom.hpp"

#include "base/fmt/fmt.hpp"
#include "base/panicking/assert.hpp"
#include "heap/alloc/global.hpp"

namespace quon::alloc {

void handle_alloc_error(Layout layout) { __quon_alloc_error_handler(layout.size(), layout.align()); }

}  // namespace quon::alloc

// The message reports only the size; the alignment is ignored.
extern "C" void __qdl_oom(quon::usize size, quon::usize) {
    QUON_PANIC("memory allocation of {} bytes failed", size);
}
