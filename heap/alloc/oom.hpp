// The out-of-memory path of the allocation layer.
//
// Every allocation site of the library treats a null block as fatal and ends
// here with the layout it asked for; only the `try_` operations of the
// growable buffers hand the failure back to their caller instead.
#pragma once

#include "base/alloc/layout.hpp"

namespace quon::alloc {

// Reports the failed request through `__quon_alloc_error_handler`, which in a
// hosted program runs the allocation-error hook and aborts. Never unwinds.
[[noreturn, gnu::cold]] void handle_alloc_error(Layout layout);

}  // namespace quon::alloc
