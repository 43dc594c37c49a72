/*
 * Raises the panic for a second mutex, out of line and cold.
 */
#include "hosted/sys_common/condvar.hpp"

#include "base/panicking/entry.hpp"

namespace quon::sys_common {

void SameMutexCheck::two_mutexes() { panicking::panic("attempted to use a condition variable with two mutexes"); }

}  // namespace quon::sys_common
