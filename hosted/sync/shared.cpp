/*
 * Ends the process by abort, so an overflowing increment never returns.
 */
#include "hosted/sync/shared.hpp"

#include "hosted/process/abort.hpp"

namespace quon::sync::detail {

void refcount_overflow() { process::abort(); }

}  // namespace quon::sync::detail
