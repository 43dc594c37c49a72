/*
 * Reads and changes the process environment through the C library, with one static lock around
 * each access. Names and values are turned into C strings before the lock is taken, and results
 * are copied into owned strings before it is released, so no pointer into the environment leaves
 * these functions. The snapshot walks the environment array directly and splits each entry into
 * name and value.
 */
#include "hosted/sys/unix/os_env.hpp"

#include <type_traits>

#include "hosted/ffi/c_str.hpp"
#include "hosted/sys/unix/calls/env.hpp"
#include "hosted/sys/unix/compat/ns_environ.hpp"
#include "hosted/sys/unix/memchr.hpp"

namespace quon::sys::unix::os {

namespace {

Slice<const u8> c_bytes(const char* s) { return Slice<const u8>(reinterpret_cast<const u8*>(s), __builtin_strlen(s)); }

ffi::OsString copy_of(Slice<const u8> bytes) { return ffi::OsString::from_vec(Vec<u8>::from_slice(bytes)); }

// The entry split at its first '=' after the first byte; none when it has none.
Option<EnvVar> parse_entry(Slice<const u8> entry) {
    if (entry.is_empty()) return None;
    // The search starts at the second byte, so a leading '=' stays in the name. For "=A=b" it
    // looks through "A=b" and finds index 1; at becomes 2, the name "=A" and the value "b".
    const Option<usize> found = unix::memchr('=', Slice<const u8>(entry.data() + 1, entry.len() - 1));
    if (found.is_none()) return None;
    const usize at = found.value() + 1;
    return Some(EnvVar{copy_of(Slice<const u8>(entry.data(), at)),
                       copy_of(Slice<const u8>(entry.data() + at + 1, entry.len() - at - 1))});
}

}  // namespace

sys_common::StaticMutex::Guard env_lock() {
    // Constant-initialised and never destroyed: no guard variable, no exit
    // handler, usable from any thread at any time.
    static sys_common::StaticMutex ENV_LOCK;
    static_assert(std::is_trivially_destructible_v<sys_common::StaticMutex>);
    return ENV_LOCK.lock();
}

Option<ffi::OsString> getenv_c(const char* name) {
    sys_common::StaticMutex::Guard guard = env_lock();
    const char* value = unix::getenv(name);
    if (value == nullptr) return None;
    // The copy is made while the guard is still alive, since a later setenv or unsetenv may change
    // or free the bytes that value points to.
    return Some(copy_of(c_bytes(value)));
}

io::Result<Option<ffi::OsString>> getenv(ffi::OsStr name) {
    Result<ffi::CString, ffi::NulError> c_name = ffi::CString::new_(name.as_bytes());
    if (c_name.is_err()) [[unlikely]]
        return Err(io::from(static_cast<ffi::NulError&&>(c_name.error())));
    // getenv_c takes the lock itself. Taking it here too would deadlock, as it is not re-entrant.
    return Ok(getenv_c(c_name.value().as_ptr()));
}

io::Result<Unit> setenv(ffi::OsStr name, ffi::OsStr value) {
    Result<ffi::CString, ffi::NulError> c_name = ffi::CString::new_(name.as_bytes());
    if (c_name.is_err()) [[unlikely]]
        return Err(io::from(static_cast<ffi::NulError&&>(c_name.error())));
    Result<ffi::CString, ffi::NulError> c_value = ffi::CString::new_(value.as_bytes());
    if (c_value.is_err()) [[unlikely]]
        return Err(io::from(static_cast<ffi::NulError&&>(c_value.error())));
    sys_common::StaticMutex::Guard guard = env_lock();
    // The final 1 asks for an existing value to be replaced. On failure the error is built before
    // the guard is released, so unlocking cannot disturb the error number.
    if (unix::setenv(c_name.value().as_ptr(), c_value.value().as_ptr(), 1) != 0) [[unlikely]]
        return Err(io::Error::last_os_error());
    return Ok();
}

io::Result<Unit> unsetenv(ffi::OsStr name) {
    Result<ffi::CString, ffi::NulError> c_name = ffi::CString::new_(name.as_bytes());
    if (c_name.is_err()) [[unlikely]]
        return Err(io::from(static_cast<ffi::NulError&&>(c_name.error())));
    sys_common::StaticMutex::Guard guard = env_lock();
    if (unix::unsetenv(c_name.value().as_ptr()) != 0) [[unlikely]]
        return Err(io::Error::last_os_error());
    return Ok();
}

Env env() {
    Vec<EnvVar> vars;
    sys_common::StaticMutex::Guard guard = env_lock();
    // The array pointer is fetched anew under the lock on each call, because adding a variable can
    // move the array.
    char** entries = *compat::_NSGetEnviron();
    if (entries != nullptr) {
        for (char** entry = entries; *entry != nullptr; ++entry) {
            Option<EnvVar> var = parse_entry(c_bytes(*entry));
            if (var.is_some()) vars.push(static_cast<EnvVar&&>(var.value()));
        }
    }
    return Env(static_cast<Vec<EnvVar>&&>(vars));
}

}  // namespace quon::sys::unix::os
