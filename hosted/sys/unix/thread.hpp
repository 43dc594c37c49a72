// Native threads over POSIX threads: creation with a chosen stack size,
// joining, the detaching drop, naming, sleeping, yielding and the count of
// online processors.
//
// A thread runs a type-erased entry: a pointer to the closure's storage and
// the closure's operation table. The pair is boxed once more (16 bytes) so
// that a single pointer passes through `pthread_create`; `thread_start`
// unpacks it on the new thread, runs the closure and frees both boxes.
#pragma once

#include <pthread.h>

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/time/duration.hpp"
#include "hosted/ffi/c_str.hpp"
#include "hosted/io/error.hpp"
#include "hosted/sys/unix/thread_guard.hpp"

namespace quon::sys::unix::thread {

// The operations of one closure type.
struct EntryVTable {
    void (*call)(void* closure);     // runs the closure; its storage stays
    void (*destroy)(void* closure);  // runs its destructor
    usize size;                      // layout of the closure's storage
    usize align;
};

// A closure to run on a new thread. `closure` is heap storage of the
// vtable's layout, owned by whoever holds the entry.
struct Entry {
    void* closure;
    const EntryVTable* vtable;
};
static_assert(sizeof(Entry) == 16);

// The C-level start routine: `argument` is the boxed `Entry`. Runs the
// closure, destroys it, frees its storage and the box, and returns null.
extern "C" void* thread_start(void* argument);

class Thread {
public:
    // Starts a thread with a stack of at least `stack` bytes running `entry`,
    // which the call takes over. On failure of `pthread_create` the closure is
    // destroyed unrun and its storage freed; the result is the error of the
    // call's code. Attribute failures panic (equality assertions).
    [[nodiscard]] static io::Result<Thread> new_(usize stack, Entry entry);

    Thread(Thread&& other) noexcept : id_(other.id_), owned_(other.owned_) { other.owned_ = false; }
    Thread& operator=(Thread&&) = delete;
    Thread(const Thread&) = delete;
    // Detaches a thread that was neither joined nor handed out.
    ~Thread();

    // Waits for the thread to end. Panics with "failed to join thread: " and
    // the error's text when the system refuses.
    void join() &&;
    [[nodiscard]] pthread_t id() const { return id_; }
    // The raw id, without detaching: the caller now owns the thread.
    [[nodiscard]] pthread_t into_id() && {
        owned_ = false;
        return id_;
    }

    // Names the calling thread (see the naming stand-in for the length limit).
    static void set_name(ffi::CStr name);
    // Sleeps for `dur`, in chunks the platform's time type can hold; signals
    // never shorten the sleep. A zero duration makes no call.
    static void sleep(time::Duration dur);
    static void yield_now();

private:
    explicit Thread(pthread_t id) : id_(id), owned_(true) {}

    pthread_t id_;
    bool owned_;  // false once joined, handed out or moved from
};

// The number of online processors; an error when the system cannot tell.
[[nodiscard]] io::Result<usize> available_concurrency();

// Whether the calling thread is the process's initial thread: its thread id
// equals the process id. A query that cannot fail.
[[nodiscard]] bool is_initial_thread();

}  // namespace quon::sys::unix::thread
