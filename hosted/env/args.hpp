// The program's arguments, copied afresh at each call, the program's name
// first.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/iter/size_hint.hpp"
#include "base/option/option.hpp"
#include "heap/string/string.hpp"
#include "hosted/env/cursor.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/sys/unix/args.hpp"

namespace quon::env {

// The arguments as OS strings, taken from either end; `len` is exact.
class ArgsOs {
public:
    explicit ArgsOs(sys::unix::args::Args&& inner) : inner_(static_cast<sys::unix::args::Args&&>(inner)) {}

    Option<ffi::OsString> next() { return inner_.next(); }
    Option<ffi::OsString> next_back() { return inner_.next_back(); }
    usize len() const { return inner_.len(); }
    iter::SizeHint size_hint() const { return inner_.size_hint(); }
    // The arguments not yet taken.
    Slice<const ffi::OsString> remaining() const { return inner_.as_slice(); }

    using Cursor = detail::NextCursor<ArgsOs, ffi::OsString>;
    Cursor begin() { return Cursor(*this); }
    static Cursor end() { return Cursor(); }

private:
    sys::unix::args::Args inner_;
};

// The arguments as text. An argument that is not UTF-8 panics with "called
// `Result::unwrap()` on an `Err` value: " and its bytes in Debug form when it
// is taken, not before.
class Args {
public:
    explicit Args(ArgsOs&& inner) : inner_(static_cast<ArgsOs&&>(inner)) {}

    Option<String> next();
    Option<String> next_back();
    usize len() const { return inner_.len(); }
    iter::SizeHint size_hint() const { return inner_.size_hint(); }
    Slice<const ffi::OsString> remaining() const { return inner_.remaining(); }

    using Cursor = detail::NextCursor<Args, String>;
    Cursor begin() { return Cursor(*this); }
    static Cursor end() { return Cursor(); }

private:
    ArgsOs inner_;
};

[[nodiscard]] ArgsOs args_os();
[[nodiscard]] Args args();

}  // namespace quon::env

namespace quon::fmt {

// ArgsOs { inner: ["prog", "-v"] }, the arguments not yet taken.
template <>
struct Impl<env::ArgsOs, Debug> {
    static Result fmt(const env::ArgsOs& a, Formatter& f);
};
// Args { inner: ["prog", "-v"] }
template <>
struct Impl<env::Args, Debug> {
    static Result fmt(const env::Args& a, Formatter& f);
};

}  // namespace quon::fmt
