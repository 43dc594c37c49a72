// `io::Error`: the failure of every fallible operation of the hosted layer,
// and `io::Result<T>`.
//
// An error is one of three representations:
//   Os      an operating-system error number; its kind is decoded on demand;
//   Simple  a kind alone, with no allocation;
//   Custom  a heap record of a kind and a boxed error object.
// Errors move and never copy. Destroying a Custom error destroys the inner
// object and frees both blocks.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"
#include "base/str/str.hpp"
#include "heap/error/error.hpp"
#include "heap/string/cow.hpp"
#include "heap/string/string.hpp"

namespace quon::io {

enum class ErrorKind : u8 {
    NotFound,
    PermissionDenied,
    ConnectionRefused,
    ConnectionReset,
    ConnectionAborted,
    NotConnected,
    AddrInUse,
    AddrNotAvailable,
    BrokenPipe,
    AlreadyExists,
    WouldBlock,
    InvalidInput,
    InvalidData,
    TimedOut,
    WriteZero,
    Interrupted,
    Other,
    UnexpectedEof,
};

// The kind's fixed description text ("entity not found", ...).
str kind_description(ErrorKind kind);

class [[nodiscard]] Error {
public:
    // Custom: the kind and a boxed error object.
    static Error _new(ErrorKind kind, error::BoxError&& error);
    // Custom: the payload becomes a boxed error object; a text is first
    // copied into an owned string.
    static Error new_(ErrorKind kind, str text) { return _new(kind, error::from_str(text)); }
    static Error new_(ErrorKind kind, String&& text) { return _new(kind, error::from_string(static_cast<String&&>(text))); }
    static Error new_(ErrorKind kind, Cow<str>&& text) { return _new(kind, error::from_cow(static_cast<Cow<str>&&>(text))); }
    template <class E>
        requires std::is_base_of_v<error::Error, E>
    static Error new_(ErrorKind kind, E&& error) {
        return _new(kind, Box<E>::make(static_cast<E&&>(error)));
    }

    // Simple.
    Error(ErrorKind kind) : repr_(Repr::Simple), kind_(kind) {}  // NOLINT: the conversion from a kind

    // Os, with the calling thread's current error number.
    [[gnu::cold]] static Error last_os_error();
    static Error from_raw_os_error(i32 code) {
        Error e(ErrorKind::Other);
        e.repr_ = Repr::Os;
        e.code_ = code;
        return e;
    }

    Error(Error&& other) noexcept;
    Error& operator=(Error&& other) noexcept;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error();

    // The number of an Os error.
    Option<i32> raw_os_error() const { return repr_ == Repr::Os ? Option<i32>(Some(code_)) : Option<i32>(None); }
    // The inner object of a Custom error, or null.
    const error::Error* get_ref() const;
    error::Error* get_mut();
    // The inner object of a Custom error, taken out; the record is freed and
    // this error becomes the Simple error of its kind.
    Option<error::BoxError> into_inner() &&;
    ErrorKind kind() const;

    // The inner object's for Custom, the kind's text otherwise.
    str description() const;
    // The inner object's for Custom, nothing otherwise.
    const error::Error* source() const;
    const error::Error* cause() const;

    fmt::Result display(fmt::Formatter& f) const;
    fmt::Result debug(fmt::Formatter& f) const;

private:
    struct Custom;
    enum class Repr : u8 { Os, Simple, Custom };

    void release();

    Repr repr_;
    union {
        i32 code_;        // Os
        ErrorKind kind_;  // Simple
        Custom* custom_;  // Custom: owned
    };
};

template <class T>
using Result = quon::Result<T, Error>;

}  // namespace quon::io

namespace quon::fmt {

template <>
struct Impl<io::ErrorKind, Debug> {
    static Result fmt(const io::ErrorKind& kind, Formatter& f);
};
template <>
struct Impl<io::Error, Display> {
    static Result fmt(const io::Error& e, Formatter& f) { return e.display(f); }
};
template <>
struct Impl<io::Error, Debug> {
    static Result fmt(const io::Error& e, Formatter& f) { return e.debug(f); }
};

}  // namespace quon::fmt
