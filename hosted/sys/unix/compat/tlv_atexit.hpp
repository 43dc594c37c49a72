// Stand-in for the registration of a thread-exit callback for thread-local
// variables.
//
// The original runs `callback(argument)` when the calling thread ends (for the
// main thread: at process exit), after the thread's own code and before its
// native thread-local storage is released. Here the C library's thread-exit
// destructor list gives the same guarantee; it is tied to this library's
// image, which stays loaded for the life of the process.
#pragma once

namespace quon::sys::unix::compat {

void _tlv_atexit(void (*callback)(void*), void* argument);

}  // namespace quon::sys::unix::compat
