/*
 * Runs a type-erased closure on a new POSIX thread, and wraps joining, naming, sleeping and
 * processor counting. `Thread::new_` copies the `Entry` into a heap box and hands it to
 * `pthread_create`; `thread_start` frees that box on the new thread, calls the closure, destroys
 * it and frees its storage. Ownership of box and closure passes to the new thread only if creation
 * succeeds; otherwise `new_` releases both. An owned handle is either joined or detached by its
 * destructor.
 */
#include "hosted/sys/unix/thread.hpp"

#include <errno.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "base/fmt/fmt.hpp"
#include "base/fmt/basic_impls.hpp"
#include "base/panicking/assert.hpp"
#include "heap/alloc/global.hpp"
#include "heap/alloc/oom.hpp"
#include "hosted/sys/unix/calls/env.hpp"
#include "hosted/sys/unix/calls/thread.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/compat/thread_stack_min.hpp"
#include "hosted/sys/unix/stack_overflow.hpp"

namespace quon::sys::unix::thread {

namespace {

constexpr alloc::Layout ENTRY_LAYOUT = alloc::Layout::of<Entry>();

void free_closure(Entry entry) {
    alloc::Global().deallocate(entry.closure, alloc::Layout::from_size_align_unchecked(entry.vtable->size,
                                                                                       entry.vtable->align));
}

// Sets the stack size on `attr`. A size the system refuses with EINVAL is
// rounded up to whole pages and must then be accepted.
void set_stack_size(pthread_attr_t& attr, usize size) {
    const int r = unix::pthread_attr_setstacksize(&attr, size);
    if (r == 0) return;
    if (r != EINVAL) [[unlikely]]
        assert_eq(r, EINVAL);
    const usize page = static_cast<usize>(unix::sysconf(_SC_PAGESIZE));
    // Rounds up to a page multiple; the mask relies on the page size being a power of two. With
    // 4096-byte pages, 10000 gives 14095 & ~4095 = 12288.
    const usize rounded = (size + page - 1) & ~(page - 1);
    assert_eq(unix::pthread_attr_setstacksize(&attr, rounded), 0);
}

[[noreturn, gnu::cold, gnu::noinline]] void join_failed(int code) {
    const io::Error error = io::Error::from_raw_os_error(code);
    QUON_PANIC("failed to join thread: {}", error);
}

}  // namespace

extern "C" void* thread_start(void* argument) {
    // The thread's alternate signal stack, for the overflow handler; removed
    // when this returns, after the closure is gone.
    const stack_overflow::Handler handler = stack_overflow::make_handler();
    Entry* boxed = static_cast<Entry*>(argument);
    // Copied out first, so the box can be freed before the closure runs, however long that takes.
    const Entry entry = *boxed;
    alloc::Global().deallocate(boxed, ENTRY_LAYOUT);
    entry.vtable->call(entry.closure);
    entry.vtable->destroy(entry.closure);
    free_closure(entry);
    return nullptr;
}

io::Result<Thread> Thread::new_(usize stack, Entry entry) {
    Entry* boxed = static_cast<Entry*>(alloc::Global().allocate(ENTRY_LAYOUT));
    if (boxed == nullptr) [[unlikely]]
        alloc::handle_alloc_error(ENTRY_LAYOUT);
    *boxed = entry;

    pthread_attr_t attr;
    memset(&attr, 0, sizeof attr);
    assert_eq(unix::pthread_attr_init(&attr), 0);
    const usize min = compat::thread_stack_min();
    // A request below the minimum, 0 included, gets the minimum.
    set_stack_size(attr, stack > min ? stack : min);

    pthread_t id;
    const int r = unix::pthread_create(&id, &attr, &thread_start, boxed);
    assert_eq(unix::pthread_attr_destroy(&attr), 0);
    // No thread started, so `thread_start` will never release the closure or the box.
    if (r != 0) [[unlikely]] {
        entry.vtable->destroy(entry.closure);
        free_closure(entry);
        alloc::Global().deallocate(boxed, ENTRY_LAYOUT);
        return Err(io::Error::from_raw_os_error(r));
    }
    return Ok(Thread(id));
}

Thread::~Thread() {
    if (owned_) (void)unix::pthread_detach(id_);
}

void Thread::join() && {
    // Cleared before the call, so the destructor does not detach an already joined id, even when
    // `join_failed` panics.
    owned_ = false;
    const int r = unix::pthread_join(id_, nullptr);
    if (r != 0) [[unlikely]]
        join_failed(r);
}

void Thread::set_name(ffi::CStr name) { (void)unix::pthread_setname_np(name.as_ptr()); }

void Thread::sleep(time::Duration dur) {
    u64 secs = dur.as_secs();
    long nanos = static_cast<long>(dur.subsec_nanos());
    constexpr u64 MAX_SECS = static_cast<u64>(~u64{0} >> 1);  // the largest time_t
    while (secs > 0 || nanos > 0) {
        timespec request;
        request.tv_sec = static_cast<time_t>(secs < MAX_SECS ? secs : MAX_SECS);
        request.tv_nsec = nanos;
        // Subtracted up front; an interrupted call adds the unslept part back. Asking for 5 s and
        // waking with 2.3 s left gives secs = 0 + 2 and nanos = 300000000.
        secs -= static_cast<u64>(request.tv_sec);
        if (unix::nanosleep(&request, &request) == -1) {
            const int error = *compat::__error();
            assert_eq(error, EINTR);
            // `request` now holds what was left of this chunk.
            secs += static_cast<u64>(request.tv_sec);
            nanos = request.tv_nsec;
        } else {
            // The fraction was slept along with this chunk; only whole seconds beyond MAX_SECS can
            // remain.
            nanos = 0;
        }
    }
}

void Thread::yield_now() { (void)unix::sched_yield(); }

// On Linux the main thread's id equals the process id.
bool is_initial_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

io::Result<usize> available_concurrency() {
    const long n = unix::sysconf(_SC_NPROCESSORS_ONLN);
    if (n == -1) return Err(io::Error::last_os_error());
    // Zero becomes an error, so a successful result is never 0.
    if (n == 0)
        return Err(io::Error::new_(io::ErrorKind::NotFound,
                                   str("The number of hardware threads is not known for the target platform")));
    return Ok(static_cast<usize>(n));
}

}  // namespace quon::sys::unix::thread
