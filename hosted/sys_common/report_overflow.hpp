// The line printed when a thread has run off the end of its stack.
#pragma once

namespace quon::sys_common {

// Writes "\nthread '<name>' has overflowed its stack\n" to descriptor 2,
// unbuffered, ignoring errors; a thread without a name is "<unknown>". The
// name comes from the calling thread's handle (`thread::current()`, whose
// panic applies once its local data is gone). Called from the overflow
// signal handler on a thread whose record exists, where the lookup takes
// no lock and allocates nothing.
void report_overflow();

}  // namespace quon::sys_common
