/*
 * Thin wrappers over the pthread key calls, of which only creation checks the returned code.
 */
#include "hosted/sys/unix/thread_local_key.hpp"

#include "base/fmt/fmt.hpp"
#include "base/panicking/assert.hpp"
#include "hosted/sys/unix/calls/pthread.hpp"

namespace quon::sys::unix::thread_local_key {

Key create(DtorFn dtor) {
    // Zero can be a valid key, so only `ret` tells failure.
    Key key = 0;
    const int ret = unix::pthread_key_create(&key, dtor);
    assert_eq(ret, 0);
    return key;
}

void set(Key key, void* value) { (void)unix::pthread_setspecific(key, value); }

void destroy(Key key) { (void)unix::pthread_key_delete(key); }

}  // namespace quon::sys::unix::thread_local_key
