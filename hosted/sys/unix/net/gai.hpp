// The resolver calls for the layers above, and the conversion of the
// resolver's result codes into errors.
#pragma once

#include "hosted/sys/unix/net/c.hpp"

#include "base/core/types.hpp"
#include "hosted/io/error.hpp"

namespace quon::sys::unix::net {

// `getaddrinfo(host, no service, hints, list)`; returns the resolver's code.
// On success `*list` owns a list that `freeaddrinfo` releases.
int getaddrinfo(const char* host, const c::addrinfo* hints, c::addrinfo** list);
void freeaddrinfo(c::addrinfo* list);

// 0 → success. EAI_SYSTEM → the thread's error number, read at once. Any
// other code → `Other` "failed to lookup address information: " followed by
// the resolver's text for it (which must be UTF-8: otherwise `unwrap`
// panics).
io::Result<Unit> cvt_gai(int code);

}  // namespace quon::sys::unix::net
