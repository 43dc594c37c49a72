/*
 * Derives a thread's stack bounds from its pthread attributes, which are queried afresh on each
 * call.
 */
#include "hosted/sys/unix/compat/pthread_stack_np.hpp"

namespace quon::sys::unix::compat {

namespace {

struct Stack {
    char* lowest;
    size_t size;
};

// The stack of `thread` from its attributes; {null, 0} when they cannot be
// read.
Stack stack_of(pthread_t thread) {
    pthread_attr_t attr;
    // On success the attributes may own memory, so every later path reaches the destroy call.
    if (::pthread_getattr_np(thread, &attr) != 0) return {nullptr, 0};
    void* lowest = nullptr;
    size_t size = 0;
    if (::pthread_attr_getstack(&attr, &lowest, &size) != 0) {
        lowest = nullptr;
        size = 0;
    }
    (void)::pthread_attr_destroy(&attr);
    return {static_cast<char*>(lowest), size};
}

}  // namespace

void* pthread_get_stackaddr_np(pthread_t thread) {
    const Stack stack = stack_of(thread);
    // A lowest address of 0x1000 with size 0x2000 gives the top 0x3000, one past the last byte.
    return stack.lowest == nullptr ? nullptr : stack.lowest + stack.size;
}

size_t pthread_get_stacksize_np(pthread_t thread) { return stack_of(thread).size; }

}  // namespace quon::sys::unix::compat
