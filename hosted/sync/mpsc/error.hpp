// The errors of receiving from a channel, and the bounded channel's
// internal failure.
//
//   RecvError          "receiving on a closed channel"
//   TryRecvError       Empty: "receiving on an empty channel"
//                      Disconnected: "receiving on a closed channel"
//   RecvTimeoutError   Timeout: "timed out waiting on channel"
//                      Disconnected: "channel is empty and sending half is closed"
//
// The texts are the Display forms and the descriptions; Debug prints the
// variant's name ("RecvError", "Empty", "Disconnected", "Timeout"). A
// `RecvError` converts into the `Disconnected` of either other error.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/str/str.hpp"

namespace quon::sync::mpsc {

struct RecvError {
    friend constexpr bool operator==(RecvError, RecvError) { return true; }
};

enum class TryRecvError : u8 { Empty = 0, Disconnected = 1 };

enum class RecvTimeoutError : u8 { Timeout = 0, Disconnected = 1 };

// The outcome of a failed receive inside the bounded channel.
enum class Failure : u8 { Empty = 0, Disconnected = 1 };

[[nodiscard]] str description(RecvError);
[[nodiscard]] str description(TryRecvError error);
[[nodiscard]] str description(RecvTimeoutError error);

[[nodiscard]] constexpr TryRecvError to_try_recv_error(RecvError) { return TryRecvError::Disconnected; }
[[nodiscard]] constexpr RecvTimeoutError to_recv_timeout_error(RecvError) { return RecvTimeoutError::Disconnected; }

}  // namespace quon::sync::mpsc

namespace quon::fmt {

template <>
struct Impl<sync::mpsc::RecvError, Display> {
    static Result fmt(const sync::mpsc::RecvError& e, Formatter& f);
};
template <>
struct Impl<sync::mpsc::RecvError, Debug> {
    static Result fmt(const sync::mpsc::RecvError& e, Formatter& f);
};
template <>
struct Impl<sync::mpsc::TryRecvError, Display> {
    static Result fmt(const sync::mpsc::TryRecvError& e, Formatter& f);
};
template <>
struct Impl<sync::mpsc::TryRecvError, Debug> {
    static Result fmt(const sync::mpsc::TryRecvError& e, Formatter& f);
};
template <>
struct Impl<sync::mpsc::RecvTimeoutError, Display> {
    static Result fmt(const sync::mpsc::RecvTimeoutError& e, Formatter& f);
};
template <>
struct Impl<sync::mpsc::RecvTimeoutError, Debug> {
    static Result fmt(const sync::mpsc::RecvTimeoutError& e, Formatter& f);
};
template <>
struct Impl<sync::mpsc::Failure, Debug> {
    static Result fmt(const sync::mpsc::Failure& e, Formatter& f);
};

}  // namespace quon::fmt
