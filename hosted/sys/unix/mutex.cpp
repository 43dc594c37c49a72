#include "hosted/sys/unix/mutex.hpp"

#include "base/result/result.hpp"
#include "hosted/io/error.hpp"

namespace quon::sys::unix::detail {

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void init_failed(int code) {
    io::Result<Unit> failed = Err(io::Error::from_raw_os_error(code));
    (void)static_cast<io::Result<Unit>&&>(failed).unwrap();
    __builtin_unreachable();
}

}  // namespace

int init_mutex_with_type(pthread_mutex_t* mutex, int type) {
    pthread_mutexattr_t attr;
    const int r = unix::pthread_mutexattr_init(&attr);
    if (r != 0) [[unlikely]]
        return r;
    int failed = unix::pthread_mutexattr_settype(&attr, type);
    if (failed == 0) failed = unix::pthread_mutex_init(mutex, &attr);
    // Destroyed before any failure is reported, so that the attribute is
    // released even where a panic ends the process at once.
    (void)unix::pthread_mutexattr_destroy(&attr);
    return failed;
}

void init_mutex_or_panic(pthread_mutex_t* mutex, int type) {
    const int r = init_mutex_with_type(mutex, type);
    if (r != 0) [[unlikely]]
        init_failed(r);
}

}  // namespace quon::sys::unix::detail
