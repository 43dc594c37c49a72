/*
 * Adds the callback to the calling thread's C library destructor list, whose entries run in
 * reverse order of registration.
 */
#include "hosted/sys/unix/compat/tlv_atexit.hpp"

extern "C" int __cxa_thread_atexit_impl(void (*callback)(void*), void* argument, void* dso_handle);
extern "C" void* __dso_handle;

namespace quon::sys::unix::compat {

void _tlv_atexit(void (*callback)(void*), void* argument) {
    ::__cxa_thread_atexit_impl(callback, argument, &__dso_handle);
}

}  // namespace quon::sys::unix::compat
