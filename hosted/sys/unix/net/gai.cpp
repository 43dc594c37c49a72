/*
 * Forwards resolver calls to the platform and turns a nonzero result code into an `io::Error`.
 */
#include "hosted/sys/unix/net/gai.hpp"

#include "hosted/sys/unix/calls/net.hpp"

#include "base/str/validation.hpp"
#include "heap/fmt/format.hpp"
#include "hosted/ffi/c_str.hpp"

namespace quon::sys::unix::net {

int getaddrinfo(const char* host, const c::addrinfo* hints, c::addrinfo** list) {
    return unix::getaddrinfo(host, nullptr, hints, list);
}

void freeaddrinfo(c::addrinfo* list) { unix::freeaddrinfo(list); }

namespace {

[[gnu::cold]] io::Error resolver_error(int code) {
    // This code means the cause is in the thread's error number, so no other call may come between
    // the resolver's return and this read.
    if (code == EAI_SYSTEM) return io::Error::last_os_error();
    const ffi::CStr text = ffi::CStr::from_ptr(unix::gai_strerror(code));
    const str detail = text.to_str().unwrap();
    return io::Error::new_(io::ErrorKind::Other, format<"failed to lookup address information: {}">(detail));
}

}  // namespace

// The code must come straight from `getaddrinfo`, with 0 as its only success value.
io::Result<Unit> cvt_gai(int code) {
    if (code == 0) [[likely]]
        return Ok();
    return Err(resolver_error(code));
}

}  // namespace quon::sys::unix::net
