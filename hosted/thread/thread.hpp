// The thread handle `Thread`, its unique `ThreadId`, `current()`, parking,
// sleeping and yielding.
//
// A `Thread` is a shared handle of one `Inner` record (name, id, parker);
// copies are made with `clone()` and the record lives until the last handle
// goes. Any thread may hold a handle and `unpark` through it; only the
// thread itself parks.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/time/duration.hpp"
#include "heap/string/string.hpp"
#include "hosted/ffi/c_str.hpp"
#include "hosted/io/error.hpp"
#include "hosted/sync/shared.hpp"
#include "hosted/sys_common/thread_parker.hpp"

namespace quon::thread {

// A number unique among the thread handles of the process, never 0. Handles
// get 1, 2, 3 … in the order they are made.
class ThreadId {
public:
    // The next id. Panics with "failed to generate unique thread ID:
    // bitspace exhausted" when the counter has reached 2^64 − 1, which is
    // never handed out.
    [[nodiscard]] static ThreadId new_();
    [[nodiscard]] constexpr u64 as_u64() const { return id_; }
    friend constexpr bool operator==(ThreadId, ThreadId) = default;

private:
    constexpr explicit ThreadId(u64 id) : id_(id) {}
    u64 id_;
};

class Thread {
public:
    // A handle with a fresh id and parker, named when a name is given.
    // Panics with "thread name may not contain interior null bytes: " and
    // the conversion error when the name holds a 0 byte.
    [[nodiscard]] static Thread new_(Option<String> name);

    [[nodiscard]] Thread clone() const { return Thread(*this); }
    Thread(Thread&&) noexcept = default;
    Thread& operator=(Thread&&) noexcept = default;

    [[nodiscard]] ThreadId id() const { return inner_->id; }
    // The full name, without its terminating zero.
    [[nodiscard]] Option<str> name() const;
    // The name with its terminating zero.
    [[nodiscard]] Option<ffi::CStr> cname() const;
    // Wakes this thread from `park`, or makes its next `park` return at once.
    void unpark() const { inner_->parker.unpark(); }

private:
    friend void park();
    friend void park_timeout(time::Duration);

    struct Inner {
        Inner(Option<ffi::CString>&& name_, ThreadId id_)
            : name(static_cast<Option<ffi::CString>&&>(name_)), id(id_) {}

        Option<ffi::CString> name;
        ThreadId id;
        sys_common::thread_parker::Parker parker;
    };

    Thread(const Thread&) = default;
    explicit Thread(sync::Shared<Inner>&& inner) : inner_(static_cast<sync::Shared<Inner>&&>(inner)) {}

    sync::Shared<Inner> inner_;
};

// The calling thread's handle (a new reference). A thread the library did
// not start gets an unnamed handle on first use. Panics with "use of
// lode::thread::current() is not possible after the thread's local data has
// been destroyed" during and after the thread's thread-local destruction.
[[nodiscard]] Thread current();

// Blocks the calling thread until its handle is unparked (or spuriously).
void park();
// As `park`, waiting at most `dur` once.
void park_timeout(time::Duration dur);
void park_timeout_ms(u32 ms);

// Sleeps at least `dur`; signals never shorten it.
void sleep(time::Duration dur);
void sleep_ms(u32 ms);
void yield_now();

// The number of processors online, or why it is unknown.
[[nodiscard]] io::Result<usize> available_concurrency();

}  // namespace quon::thread

namespace quon::fmt {

// ThreadId(3)
template <>
struct Impl<thread::ThreadId, Debug> {
    static Result fmt(const thread::ThreadId& id, Formatter& f);
};
// Thread { id: ThreadId(3), name: Some("worker") }
template <>
struct Impl<thread::Thread, Debug> {
    static Result fmt(const thread::Thread& t, Formatter& f);
};

}  // namespace quon::fmt
