// Stand-ins for the queries of a thread's stack.
//
// The originals return the top of the thread's stack (its highest address,
// where the stack starts growing down) and its size in bytes. Here the
// thread's attributes give the lowest address and the size, so the top is
// their sum. When the attributes cannot be read, both return 0.
#pragma once

#include <pthread.h>
#include <stddef.h>

namespace quon::sys::unix::compat {

void* pthread_get_stackaddr_np(pthread_t thread);
size_t pthread_get_stacksize_np(pthread_t thread);

}  // namespace quon::sys::unix::compat
