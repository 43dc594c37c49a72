// What a spawned thread hands back: `JoinHandle<T>`, through which the
// spawner waits for the thread and receives the value its function returned.
//
// The result slot (`Packet`) is shared by the handle and the thread. The
// thread fills it before it ends; `join` reads it after the native join, which
// orders the write before the read. The thread's function runs inside a
// panic catch: a panic that ends the thread reaches the slot as its payload,
// and `join` returns it as the error.
#pragma once

#include <type_traits>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"
#include "hosted/panic/payload.hpp"
#include "hosted/sync/shared.hpp"
#include "hosted/sys/unix/thread.hpp"
#include "hosted/thread/thread.hpp"

namespace quon::thread {

// The payload of a panic that ended a thread: an owned object of a type
// known only to the code that raised and the code that inspects it.
using PanicPayload = panic::Payload;

// The value a thread's function returned, or the payload of its panic.
template <class T>
using JoinResult = quon::Result<T, PanicPayload>;

namespace detail {

// What a function returning R hands back: `Unit` for `void`.
template <class R>
using Returned = std::conditional_t<std::is_void_v<R>, Unit, R>;

template <class T>
struct Packet {
    Option<JoinResult<T>> result;  // filled once by the thread, before it ends
};

}  // namespace detail

template <class R>
class [[nodiscard]] JoinHandle {
public:
    using Value = detail::Returned<R>;

    JoinHandle(JoinHandle&&) noexcept = default;
    JoinHandle& operator=(JoinHandle&&) = delete;
    // Dropping the handle without `join` detaches the thread.
    ~JoinHandle() = default;

    // The thread's handle.
    [[nodiscard]] const Thread& thread() const { return thread_; }

    // Waits for the thread to end and returns what its function returned,
    // or the payload of the panic that ended it. Panics with "failed to join thread: " and the error when the system
    // refuses the join.
    JoinResult<Value> join() && {
        static_cast<sys::unix::thread::Thread&&>(native_).join();
        Option<JoinResult<Value>> taken = static_cast<Option<JoinResult<Value>>&&>(packet_->result);
        return static_cast<Option<JoinResult<Value>>&&>(taken).unwrap();
    }

    // The native thread's id (a `pthread_t`), still owned by the handle.
    [[nodiscard]] pthread_t as_pthread_t() const { return native_.id(); }
    // The native thread's id; the caller now owns the thread and must join
    // or detach it.
    [[nodiscard]] pthread_t into_pthread_t() && { return static_cast<sys::unix::thread::Thread&&>(native_).into_id(); }

private:
    friend class Builder;

    JoinHandle(sys::unix::thread::Thread&& native, Thread&& thread, sync::Shared<detail::Packet<Value>>&& packet)
        : native_(static_cast<sys::unix::thread::Thread&&>(native)),
          thread_(static_cast<Thread&&>(thread)),
          packet_(static_cast<sync::Shared<detail::Packet<Value>>&&>(packet)) {}

    sys::unix::thread::Thread native_;
    Thread thread_;
    sync::Shared<detail::Packet<Value>> packet_;
};

}  // namespace quon::thread

namespace quon::fmt {

// "JoinHandle { .. }", padded.
template <class R>
struct Impl<thread::JoinHandle<R>, Debug> {
    static Result fmt(const thread::JoinHandle<R>&, Formatter& f) { return f.pad("JoinHandle { .. }"); }
};

}  // namespace quon::fmt
