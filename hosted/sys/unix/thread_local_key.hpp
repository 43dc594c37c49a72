// The platform's thread-specific data keys: one pointer-sized slot per key and
// thread, with an optional destructor the platform calls on a non-null slot
// when the thread ends.
#pragma once

#include <pthread.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/calls/pthread.hpp"

namespace quon::sys::unix::thread_local_key {

using Key = pthread_key_t;
using DtorFn = void (*)(void*);

// A new key; `dtor` may be null. A failure of the call (its return code is not
// 0) panics with the equality assertion, left = the code, right = 0.
[[nodiscard]] Key create(DtorFn dtor);

// The calling thread's slot of `key`; null until set.
[[nodiscard, gnu::always_inline]] inline void* get(Key key) { return unix::pthread_getspecific(key); }

// Stores `value` in the calling thread's slot of `key`. The call cannot fail
// for a key that exists; its code is not looked at.
void set(Key key, void* value);

// Deletes `key`; destructors of values still set are not run.
void destroy(Key key);

}  // namespace quon::sys::unix::thread_local_key
