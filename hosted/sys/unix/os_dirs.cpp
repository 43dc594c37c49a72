#include "hosted/sys/unix/os_dirs.hpp"

#include <cerrno>

#include "heap/vec/vec.hpp"
#include "hosted/ffi/c_str.hpp"
#include "hosted/sys/unix/calls/env.hpp"
#include "hosted/sys/unix/compat/ns_executable_path.hpp"
#include "hosted/sys/unix/os_env.hpp"

namespace quon::sys::unix::os {

namespace {

constexpr usize FIRST_CWD_BUFFER = 512;
constexpr usize DEFAULT_PASSWD_BUFFER = 512;

path::PathBuf path_of(Vec<u8>&& bytes) { return path::PathBuf(ffi::OsString::from_vec(static_cast<Vec<u8>&&>(bytes))); }

// The record's home directory, looked up once; no retry with a larger
// buffer when the suggested size is too small.
Option<path::PathBuf> home_from_password_database() {
    const long suggested = unix::sysconf(_SC_GETPW_R_SIZE_MAX);
    const usize size = suggested < 0 ? DEFAULT_PASSWD_BUFFER : static_cast<usize>(suggested);
    Vec<u8> buffer = Vec<u8>::with_capacity(size);
    passwd record;
    __builtin_memset(&record, 0, sizeof record);
    passwd* result = nullptr;
    const int code = unix::getpwuid_r(unix::getuid(), &record, reinterpret_cast<char*>(buffer.data()),
                                      buffer.capacity(), &result);
    if (code != 0 || result == nullptr) return None;
    const char* dir = result->pw_dir;
    return Some(path_of(Vec<u8>::from_slice(Slice<const u8>(reinterpret_cast<const u8*>(dir), __builtin_strlen(dir)))));
}

}  // namespace

io::Result<path::PathBuf> getcwd() {
    Vec<u8> buffer = Vec<u8>::with_capacity(FIRST_CWD_BUFFER);
    for (;;) {
        char* start = reinterpret_cast<char*>(buffer.data());
        if (unix::getcwd(start, buffer.capacity()) != nullptr) {
            buffer.set_len(__builtin_strlen(start));
            buffer.shrink_to_fit();
            return Ok(path_of(static_cast<Vec<u8>&&>(buffer)));
        }
        io::Error error = io::Error::last_os_error();
        if (error.raw_os_error() != Option<i32>(Some(ERANGE))) return Err(static_cast<io::Error&&>(error));
        // The amortised growth for one byte more than the capacity.
        buffer.reserve(buffer.capacity() + 1);
    }
}

io::Result<Unit> chdir(path::Path p) {
    Result<ffi::CString, ffi::NulError> c_path = ffi::CString::new_(p.as_bytes());
    if (c_path.is_err()) [[unlikely]]
        return Err(io::from(static_cast<ffi::NulError&&>(c_path.error())));
    if (unix::chdir(c_path.value().as_ptr()) != 0) return Err(io::Error::last_os_error());
    return Ok();
}

Option<path::PathBuf> home_dir() {
    Option<ffi::OsString> home = getenv_c("HOME");
    if (home.is_some()) return Some(path::PathBuf(static_cast<ffi::OsString&&>(home.value())));
    return home_from_password_database();
}

path::PathBuf temp_dir() {
    Option<ffi::OsString> tmp = getenv_c("TMPDIR");
    if (tmp.is_some()) return path::PathBuf(static_cast<ffi::OsString&&>(tmp.value()));
    return path::PathBuf::from_str("/tmp");
}

io::Result<path::PathBuf> current_exe() {
    u32 size = 0;
    (void)compat::_NSGetExecutablePath(nullptr, &size);
    if (size == 0) return Err(io::Error::last_os_error());
    Vec<u8> buffer = Vec<u8>::with_capacity(size);
    // The path may change between the size query and the call (the program
    // renamed or moved meanwhile): a call that reports a larger size is made
    // again with that room, and the length is that of the text the call
    // wrote, never the size first reported.
    for (;;) {
        const u32 room = size;
        if (compat::_NSGetExecutablePath(reinterpret_cast<char*>(buffer.data()), &size) == 0) break;
        if (size <= room) return Err(io::Error::last_os_error());
        buffer.reserve_exact(size);
    }
    buffer.set_len(__builtin_strlen(reinterpret_cast<const char*>(buffer.data())));
    return Ok(path_of(static_cast<Vec<u8>&&>(buffer)));
}

}  // namespace quon::sys::unix::os
