// Starting threads: `Builder` with the new thread's name and stack size,
// `spawn`, and `min_stack`, the stack size used when none is given.
//
//     auto handle = thread::Builder().name(String::from("worker")).spawn([] { return 42; }).unwrap();
//     int answer = static_cast<decltype(handle)&&>(handle).join().unwrap();
//
// A spawned thread first names itself (the platform names only the calling
// thread), installs its per-thread record with its handle and stack-guard
// range, runs the function and leaves the result for the join handle: its
// value, or the payload of a panic that ended it.
#pragma once

#include <new>
#include <type_traits>

#include "base/alloc/layout.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "heap/alloc/global.hpp"
#include "heap/alloc/oom.hpp"
#include "heap/string/string.hpp"
#include "hosted/io/error.hpp"
#include "hosted/panic/catch_unwind.hpp"
#include "hosted/sync/shared.hpp"
#include "hosted/sys/unix/thread.hpp"
#include "hosted/sys_common/backtrace.hpp"
#include "hosted/sys_common/thread_info.hpp"
#include "hosted/thread/join_handle.hpp"
#include "hosted/thread/thread.hpp"

namespace quon::thread {

// The stack size of a thread spawned without one: `QUON_MIN_STACK` when it
// is set to a decimal number, else 2 MiB. Read once and cached.
[[nodiscard]] usize min_stack();

namespace detail {

// The type-erased form of a closure type for the native thread.
template <class C>
struct ErasedEntry {
    static void call(void* closure) { (*static_cast<C*>(closure))(); }
    static void destroy(void* closure) { static_cast<C*>(closure)->~C(); }
    static constexpr sys::unix::thread::EntryVTable VTABLE{&call, &destroy, sizeof(C), alignof(C)};

    // Moves `closure` to the heap.
    static sys::unix::thread::Entry make(C&& closure) {
        constexpr alloc::Layout layout = alloc::Layout::of<C>();
        void* storage = alloc::Global().allocate(layout);
        if (storage == nullptr) [[unlikely]]
            alloc::handle_alloc_error(layout);
        ::new (storage) C(static_cast<C&&>(closure));
        return sys::unix::thread::Entry{storage, &VTABLE};
    }
};

// What runs on a spawned thread.
template <class F, class T>
struct ThreadMain {
    Thread their_thread;
    sync::Shared<Packet<T>> their_packet;
    F f;

    void operator()() {
        const Option<ffi::CStr> name = their_thread.cname();
        if (name.is_some()) sys::unix::thread::Thread::set_name(name.value());
        sys_common::thread_info::set(sys::unix::thread::guard::current(), static_cast<Thread&&>(their_thread));
        // The function is consumed inside the catch, so that a panic in its
        // destructor reaches the join handle too; a short backtrace of a
        // panic on this thread ends at the marker.
        their_packet->result = Some(panic::catch_unwind([this] {
            F consumed(static_cast<F&&>(f));
            return sys_common::backtrace::__quon_begin_short_backtrace(consumed);
        }));
    }
};

}  // namespace detail

class Builder {
public:
    Builder() = default;

    // The new thread's name; it may not hold a 0 byte (`spawn` panics).
    Builder&& name(String name) && {
        name_ = Some(static_cast<String&&>(name));
        return static_cast<Builder&&>(*this);
    }
    // The new thread's stack size in bytes; the platform's minimum applies.
    Builder&& stack_size(usize size) && {
        stack_size_ = Some(size);
        return static_cast<Builder&&>(*this);
    }

    // Starts a thread running `f()`; its result goes to the join handle. An
    // error when the system cannot start the thread, in which case `f` is
    // destroyed unrun.
    template <class F>
    [[nodiscard]] io::Result<JoinHandle<std::invoke_result_t<std::decay_t<F>&>>> spawn(F&& f) && {
        using R = std::invoke_result_t<std::decay_t<F>&>;
        using T = detail::Returned<R>;
        using Main = detail::ThreadMain<std::decay_t<F>, T>;

        const usize stack = stack_size_.is_some() ? stack_size_.value() : min_stack();
        Thread my_thread = Thread::new_(static_cast<Option<String>&&>(name_));
        sync::Shared<detail::Packet<T>> my_packet = sync::Shared<detail::Packet<T>>::make();
        Main main{my_thread.clone(), my_packet.clone(), static_cast<F&&>(f)};
        io::Result<sys::unix::thread::Thread> native =
            sys::unix::thread::Thread::new_(stack, detail::ErasedEntry<Main>::make(static_cast<Main&&>(main)));
        if (native.is_err()) return Err(static_cast<io::Error&&>(native.error()));
        return Ok(JoinHandle<R>(static_cast<sys::unix::thread::Thread&&>(native.value()),
                                static_cast<Thread&&>(my_thread),
                                static_cast<sync::Shared<detail::Packet<T>>&&>(my_packet)));
    }

    [[nodiscard]] const Option<String>& get_name() const { return name_; }
    [[nodiscard]] const Option<usize>& get_stack_size() const { return stack_size_; }

private:
    Option<String> name_;
    Option<usize> stack_size_;
};

// Starts an unnamed thread with the default stack size running `f()`.
// Panics with "failed to spawn thread: " and the error when the system
// cannot start it.
template <class F>
JoinHandle<std::invoke_result_t<std::decay_t<F>&>> spawn(F&& f) {
    return Builder().spawn(static_cast<F&&>(f)).expect("failed to spawn thread");
}

}  // namespace quon::thread

namespace quon::fmt {

// Builder { name: Some("worker"), stack_size: None }
template <>
struct Impl<thread::Builder, Debug> {
    static Result fmt(const thread::Builder& b, Formatter& f);
};

}  // namespace quon::fmt
