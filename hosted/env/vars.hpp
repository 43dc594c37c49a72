// Environment variables: reading, setting and removing one, and iterating
// over a snapshot of all of them.
//
// Every operation holds the process-wide environment lock around the C
// library's calls and the copying of their results, so the operations of
// this module (and process spawning) are atomic with respect to each other.
// Names and values are OS strings; only `var` and `vars` ask for UTF-8.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/iter/size_hint.hpp"
#include "base/option/option.hpp"
#include "base/panic/location.hpp"
#include "base/result/result.hpp"
#include "heap/string/string.hpp"
#include "hosted/env/as_os_str.hpp"
#include "hosted/env/cursor.hpp"
#include "hosted/env/var_error.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/sys/unix/os_env.hpp"

namespace quon::env {

// The value of `key`, copied; none when it is not set. Panics with "failed
// to get environment variable `{key:?}`: data provided contains a nul byte"
// when the name holds a 0 byte.
[[nodiscard]] Option<ffi::OsString> var_os(AsOsStr key, Location loc = Location::caller());
// The value of `key` as text: `NotPresent` when it is not set, `NotUnicode`
// with the exact bytes when they are not UTF-8. Panics as `var_os`.
[[nodiscard]] Result<String, VarError> var(AsOsStr key, Location loc = Location::caller());
// Sets `key` to `value`, replacing any value. Panics with "failed to set
// environment variable `{key:?}` to `{value:?}`: " and the error: a 0 byte
// in either, or the system's refusal (an empty name, or one holding '=').
void set_var(AsOsStr key, AsOsStr value, Location loc = Location::caller());
// Removes `key`; a variable that is not set is no error. Panics with "failed
// to remove environment variable `{key:?}`: " and the error, as `set_var`.
void remove_var(AsOsStr key, Location loc = Location::caller());

// An environment entry.
struct VarOs {
    ffi::OsString name;
    ffi::OsString value;
};
struct Var {
    String name;
    String value;
};

// The entries of the environment as they were when the iterator was made,
// in the environment's order.
class VarsOs {
public:
    explicit VarsOs(sys::unix::os::Env&& inner) : inner_(static_cast<sys::unix::os::Env&&>(inner)) {}

    Option<VarOs> next();
    iter::SizeHint size_hint() const { return inner_.size_hint(); }

    using Cursor = detail::NextCursor<VarsOs, VarOs>;
    Cursor begin() { return Cursor(*this); }
    static Cursor end() { return Cursor(); }

private:
    sys::unix::os::Env inner_;
};

// The same snapshot as text. An entry whose name or value is not UTF-8
// panics with "called `Result::unwrap()` on an `Err` value: " and the bytes
// in Debug form, when it is reached.
class Vars {
public:
    explicit Vars(VarsOs&& inner) : inner_(static_cast<VarsOs&&>(inner)) {}

    Option<Var> next();
    iter::SizeHint size_hint() const { return inner_.size_hint(); }

    using Cursor = detail::NextCursor<Vars, Var>;
    Cursor begin() { return Cursor(*this); }
    static Cursor end() { return Cursor(); }

private:
    VarsOs inner_;
};

[[nodiscard]] VarsOs vars_os();
[[nodiscard]] Vars vars();

}  // namespace quon::env

namespace quon::fmt {

// Vars { .. }
template <>
struct Impl<env::Vars, Debug> {
    static Result fmt(const env::Vars&, Formatter& f) { return f.pad("Vars { .. }"); }
};
// VarsOs { .. }
template <>
struct Impl<env::VarsOs, Debug> {
    static Result fmt(const env::VarsOs&, Formatter& f) { return f.pad("VarsOs { .. }"); }
};

}  // namespace quon::fmt
