// Catching and resuming panics from C++.
//
//     Result<int, panic::Payload> r = panic::catch_unwind([] { return compute(); });
//     if (r.is_err()) { ... r.error().as_str() ... panic::resume_unwind(static_cast<panic::Payload&&>(r.error())); }
//
// A panic travels as an exception of the system unwinder. Between the panic
// and the catch, every frame built with exceptions runs its destructors
// (C++ frames do: they treat the panic as a foreign exception); frames built
// without exceptions are passed with no cleanup.
//
// What C++ code must keep in mind:
// - A panic that reaches a `noexcept` function ends the process in
//   `std::terminate`, after the destructors below that frame ran. A
//   function that runs caller code and lets a panic through must therefore
//   not be `noexcept`, and a destructor that may panic must be
//   `noexcept(false)`.
// - `catch (...)` catches a panic. Inside the handler, `throw;` passes it
//   on; leaving the handler any other way ends the process with the fatal
//   runtime error "Quon panics must be rethrown".
// - A C++ exception must not escape a callable given to the library: the
//   library's catch frames do not tell it from a panic, so one that reaches
//   `catch_unwind` ends the process with the fatal runtime error "Quon
//   cannot catch foreign exceptions".
// - Thread exit and cancellation unwind the thread too; `catch_unwind` lets
//   them pass and only the destructors run.
#pragma once

#include <new>
#include <type_traits>

#include "base/core/types.hpp"
#include "base/result/result.hpp"
#include "hosted/panic/payload.hpp"
#include "hosted/unwind/catch_frame.hpp"

namespace quon::panicking {

// The landing-pad side of a catch: takes the payload out of the caught
// exception and ends this thread's panic (the panic counts go down by one).
// Aborts on a foreign exception.
[[nodiscard, gnu::cold]] PayloadBox try_cleanup(void* exception);

}  // namespace quon::panicking

namespace quon::panic {

namespace detail {

// What a function returning R hands back: `Unit` for `void`.
template <class R>
using Returned = std::conditional_t<std::is_void_v<R>, Unit, R>;

// The callable and the slot of its value, handed to the catch frame as one
// pointer. A callable passed as an lvalue is called in place; one passed as
// an rvalue is moved in first (and called as an rvalue), which saves the
// call one indirection.
template <class F, class T>
struct TryData {
    static constexpr bool IN_PLACE = std::is_lvalue_reference_v<F>;
    using Held = std::conditional_t<IN_PLACE, std::remove_reference_t<F>*, std::remove_cvref_t<F>>;

    Held held;
    union {
        T value;  // constructed when the callable returned
    };

    explicit TryData(F&& f) : held(hold(static_cast<F&&>(f))) {}
    ~TryData() {}

    static Held hold(F&& f) {
        if constexpr (IN_PLACE) {
            return &f;
        } else {
            return Held(static_cast<F&&>(f));
        }
    }

    decltype(auto) invoke() {
        if constexpr (IN_PLACE) {
            return (*held)();
        } else {
            return static_cast<Held&&>(held)();
        }
    }

    static void call(void* raw) {
        TryData& data = *static_cast<TryData*>(raw);
        if constexpr (std::is_void_v<std::invoke_result_t<F&&>>) {
            data.invoke();
            ::new (static_cast<void*>(&data.value)) T();
        } else {
            ::new (static_cast<void*>(&data.value)) T(data.invoke());
        }
    }
};

}  // namespace detail

// Runs `f()`. Its value when it returns; the payload when a panic unwinds
// out of it, in which case the panic has ended on this thread (`panicking()`
// is false again). An lvalue `f` is called in place, an rvalue one is moved
// into the call's frame first.
template <class F>
auto catch_unwind(F&& f) -> Result<detail::Returned<std::invoke_result_t<F&&>>, Payload> {
    using T = detail::Returned<std::invoke_result_t<F&&>>;
    using Data = detail::TryData<F, T>;
    Data data(static_cast<F&&>(f));
    void* exception = nullptr;
    if (__quon_try(&Data::call, &data, &exception) == 0) [[likely]] {
        Result<T, Payload> result = Ok(static_cast<T&&>(data.value));
        data.value.~T();
        return result;
    }
    return Err(Payload(panicking::try_cleanup(exception)));
}

// Starts unwinding again with `payload`, without running the panic hook:
// a catcher passes on a panic it does not handle. Never returns.
[[noreturn]] void resume_unwind(Payload payload);

}  // namespace quon::panic
