// Handing a path or any other byte string to the operating system as a C
// string, without a heap allocation for the common short case.
//
// `run_with_cstr(bytes, f)` calls `f(const char*)` with the bytes followed by
// a terminator and returns what `f` returns, an `io::Result`. Bytes holding a
// 0 byte never reach `f`: the result is then the `InvalidInput` error "data
// provided contains a nul byte". Fewer than `MAX_STACK_ALLOCATION` bytes are
// copied into a buffer on the stack; longer ones go through `CString::new_`,
// which allocates. Both ways give exactly the same pointer contents to `f`
// and the same error, so a caller cannot tell which was taken.
//
// The pointer is valid only during the call of `f`.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "hosted/ffi/c_str.hpp"
#include "hosted/io/error.hpp"
#include "hosted/path/path.hpp"
#include "hosted/sys/unix/memchr.hpp"

namespace quon::sys_common {

// Bytes plus terminator that fit the stack buffer: a path up to 383 bytes.
inline constexpr usize MAX_STACK_ALLOCATION = 384;

namespace detail {
// The error for bytes holding a 0 byte at `position`; the same error the
// allocating way makes from its `NulError`.
[[nodiscard, gnu::cold]] io::Error nul_byte_error(usize position);
}  // namespace detail

// Through `CString::new_`, whatever the length.
template <class F>
[[gnu::noinline]] auto run_with_cstr_allocating(Slice<const u8> bytes, F& f) -> decltype(f(static_cast<const char*>(nullptr))) {
    Result<ffi::CString, ffi::NulError> owned = ffi::CString::new_(bytes);
    if (owned.is_err()) [[unlikely]]
        return Err(io::from(static_cast<ffi::NulError&&>(owned.error())));
    return f(owned.value().as_ptr());
}

template <class F>
auto run_with_cstr(Slice<const u8> bytes, F&& f) -> decltype(f(static_cast<const char*>(nullptr))) {
    if (bytes.len() >= MAX_STACK_ALLOCATION) [[unlikely]]
        return run_with_cstr_allocating(bytes, f);
    const Option<usize> nul = sys::unix::memchr(0, bytes);
    if (nul.is_some()) [[unlikely]]
        return Err(detail::nul_byte_error(nul.value()));
    char buffer[MAX_STACK_ALLOCATION];  // only the first len + 1 bytes are written and read
    if (bytes.len() != 0) __builtin_memcpy(buffer, bytes.data(), bytes.len());
    buffer[bytes.len()] = '\0';
    return f(static_cast<const char*>(buffer));
}

// The path's bytes, as above.
template <class F>
auto run_path_with_cstr(path::Path p, F&& f) -> decltype(f(static_cast<const char*>(nullptr))) {
    return run_with_cstr(p.as_bytes(), f);
}

}  // namespace quon::sys_common
