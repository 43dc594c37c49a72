// The checking wrappers: turn the C convention of a −1 return plus `errno`
// into an `io::Result`.
//
// `cvt_r` is the one place where an interrupted call is repeated; every loop
// of the library that retries `Interrupted` goes through it or through the
// provided I/O loops, which test the kind of the error they got.
#pragma once

#include <type_traits>

#include "base/core/types.hpp"
#include "hosted/io/error.hpp"

namespace quon::sys::unix {

// The failure value −1 of the signed result types system calls return.
template <class T>
concept IsMinusOne = std::is_same_v<T, i8> || std::is_same_v<T, i16> || std::is_same_v<T, i32> ||
                     std::is_same_v<T, i64> || std::is_same_v<T, isize> || std::is_same_v<T, long> ||
                     std::is_same_v<T, long long>;

template <IsMinusOne T>
constexpr bool is_minus_one(T value) {
    return value == T(-1);
}

// The value, or the calling thread's error when it is −1.
template <IsMinusOne T>
io::Result<T> cvt_check(T value) {
    if (is_minus_one(value)) [[unlikely]]
        return Err(io::Error::last_os_error());
    return Ok(value);
}

// Runs `operation` (returning an `io::Result`) until it succeeds or fails
// with a kind other than `Interrupted`, and returns that outcome. The one
// retry loop of the library: `cvt_r` and the provided I/O loops use it.
template <class F>
auto retry_interrupted(F&& operation) -> decltype(operation()) {
    for (;;) {
        auto result = operation();
        if (result.is_ok() || result.error().kind() != io::ErrorKind::Interrupted) [[likely]]
            return result;
    }
}

// Makes a system call (returning −1 on failure) until it succeeds or fails
// with another kind than `Interrupted`; returns that outcome.
template <class F>
auto cvt_r(F&& operation) -> decltype(cvt_check(operation())) {
    return retry_interrupted([&] { return cvt_check(operation()); });
}

}  // namespace quon::sys::unix
