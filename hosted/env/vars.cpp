/*
 * Reads, sets, removes and lists environment variables by calling the system layer and turning its
 * results into this module's types. A failed call on a single variable ends in a panic, while a
 * variable that is not set is an ordinary result. The text forms sit on top of the OS-string
 * forms: `var` converts what `var_os` returns, and `Vars` converts the entries that `VarsOs`
 * yields, so UTF-8 is checked only in that last step.
 */
#include "hosted/env/vars.hpp"

#include "base/fmt/format_args.hpp"
#include "base/panicking/entry.hpp"

namespace quon::env {

namespace {

// This and the two functions below are cold and never inlined, which keeps the message formatting
// out of the callers' normal path.
[[noreturn, gnu::cold, gnu::noinline]] void get_failed(ffi::OsStr key, const io::Error& error, Location loc) {
    panicking::panic_fmt(fmt::format_args<"failed to get environment variable `{:?}`: {}">(key, error), loc);
}
[[noreturn, gnu::cold, gnu::noinline]] void set_failed(ffi::OsStr key, ffi::OsStr value, const io::Error& error,
                                                       Location loc) {
    panicking::panic_fmt(
        fmt::format_args<"failed to set environment variable `{:?}` to `{:?}`: {}">(key, value, error), loc);
}
[[noreturn, gnu::cold, gnu::noinline]] void remove_failed(ffi::OsStr key, const io::Error& error, Location loc) {
    panicking::panic_fmt(fmt::format_args<"failed to remove environment variable `{:?}`: {}">(key, error), loc);
}

}  // namespace

Option<ffi::OsString> var_os(AsOsStr key, Location loc) {
    io::Result<Option<ffi::OsString>> value = sys::unix::os::getenv(key.get());
    if (value.is_err()) [[unlikely]]
        get_failed(key.get(), value.error(), loc);
    return static_cast<Option<ffi::OsString>&&>(value.value());
}

Result<String, VarError> var(AsOsStr key, Location loc) {
    // Passing `loc` on makes a panic name the caller of `var` rather than this line.
    Option<ffi::OsString> value = var_os(key, loc);
    if (value.is_none()) return Err(VarError::not_present());
    Result<String, ffi::OsString> text = static_cast<ffi::OsString&&>(value.value()).into_string();
    // The failed conversion hands the bytes back, so they move into the error unchanged.
    if (text.is_err()) return Err(VarError::not_unicode(static_cast<ffi::OsString&&>(text.error())));
    return Ok(static_cast<String&&>(text.value()));
}

void set_var(AsOsStr key, AsOsStr value, Location loc) {
    io::Result<Unit> done = sys::unix::os::setenv(key.get(), value.get());
    if (done.is_err()) [[unlikely]]
        set_failed(key.get(), value.get(), done.error(), loc);
}

void remove_var(AsOsStr key, Location loc) {
    io::Result<Unit> done = sys::unix::os::unsetenv(key.get());
    if (done.is_err()) [[unlikely]]
        remove_failed(key.get(), done.error(), loc);
}

Option<VarOs> VarsOs::next() {
    Option<sys::unix::os::EnvVar> entry = inner_.next();
    if (entry.is_none()) return None;
    sys::unix::os::EnvVar& e = entry.value();
    return Some(VarOs{static_cast<ffi::OsString&&>(e.name), static_cast<ffi::OsString&&>(e.value)});
}

Option<Var> Vars::next() {
    Option<VarOs> entry = inner_.next();
    if (entry.is_none()) return None;
    VarOs& e = entry.value();
    // The name is converted first, so when neither part is UTF-8 the panic shows the name's bytes.
    String name = static_cast<ffi::OsString&&>(e.name).into_string().unwrap();
    String value = static_cast<ffi::OsString&&>(e.value).into_string().unwrap();
    return Some(Var{static_cast<String&&>(name), static_cast<String&&>(value)});
}

VarsOs vars_os() { return VarsOs(sys::unix::os::env()); }

Vars vars() { return Vars(vars_os()); }

}  // namespace quon::env
