/*
 * Prepares the process at start-up: fills missing standard descriptors, ignores SIGPIPE and
 * remembers the calling thread for later identity checks.
 */
#include "hosted/sys/unix/init.hpp"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

#include "base/panicking/entry.hpp"
#include "hosted/sys/unix/calls/fs.hpp"
#include "hosted/sys/unix/calls/io.hpp"
#include "hosted/sys/unix/calls/process.hpp"

namespace quon::sys::unix {

namespace {

constinit std::atomic<bool> STARTUP_RECORDED{false};
constinit pthread_t STARTUP_THREAD{};

}  // namespace

void record_startup_thread() {
    STARTUP_THREAD = ::pthread_self();
    // The release store publishes the thread id written above; the acquire load in
    // `on_startup_thread` pairs with it, so a reader that sees true also sees the id.
    STARTUP_RECORDED.store(true, std::memory_order_release);
}

bool on_startup_thread() {
    if (STARTUP_RECORDED.load(std::memory_order_acquire)) return ::pthread_equal(STARTUP_THREAD, ::pthread_self()) != 0;
    return ::gettid() == ::getpid();
}

void init() {
    // Ascending order matters: with 0 and 2 missing, 0 is refilled first, so the later open lands
    // on 2.
    for (int fd = 0; fd < 3; ++fd) {
        if (unix::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // Takes the lowest free number: the missing one.
            if (unix::open("/dev/null", O_RDWR, 0) == -1) ::abort();
        }
    }
    if (unix::signal(SIGPIPE, SIG_IGN) == SIG_ERR)
        panicking::panic("assertion failed: signal(SIGPIPE, SIG_IGN) != SIG_ERR");
    record_startup_thread();
}

}  // namespace quon::sys::unix
