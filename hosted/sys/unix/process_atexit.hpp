// Registration of a function with the C library's process-exit list
// (`atexit`). It runs when the process ends through `exit` or a return from
// `main`, after the exiting thread's thread-local destructors, in the reverse
// order of registration; the registration belongs to this library's image.
#pragma once

namespace quon::sys::unix {

// False when the C library could not take the registration.
[[nodiscard]] bool register_process_atexit(void (*callback)());

}  // namespace quon::sys::unix
