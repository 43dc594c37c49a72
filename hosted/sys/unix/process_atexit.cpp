/*
 * Passes the callback to `std::atexit`, mapping its zero result to true.
 */
#include "hosted/sys/unix/process_atexit.hpp"

#include <cstdlib>

namespace quon::sys::unix {

bool register_process_atexit(void (*callback)()) { return std::atexit(callback) == 0; }

}  // namespace quon::sys::unix
