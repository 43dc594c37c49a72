// `UCred`: the credentials of the process at the other end of a Unix-domain
// stream, as the kernel recorded them when the connection was made.
//
// This system has neither a peer-id query nor a peer-pid option; one
// SO_PEERCRED query returns user, group and pid together, so the pid is
// always present.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "hosted/io/error.hpp"
#include "hosted/sys/unix/net/socket.hpp"

namespace quon::sys::unix::ext::ucred {

struct UCred {
    u32 uid;
    u32 gid;
    Option<i32> pid;

    friend bool operator==(const UCred&, const UCred&) = default;
};

// `getsockopt(SOL_SOCKET, SO_PEERCRED)` into the 12-byte record. A failing
// call gives its OS error; a call that reports another length gives `Other`
// "peer credentials of unexpected size", since no OS error describes it.
io::Result<UCred> peer_cred(const unix::net::Socket& socket);

}  // namespace quon::sys::unix::ext::ucred

namespace quon::fmt {

// `UCred { uid: 1000, gid: 1000, pid: Some(42) }`.
template <>
struct Impl<sys::unix::ext::ucred::UCred, Debug> {
    static Result fmt(const sys::unix::ext::ucred::UCred& cred, Formatter& f);
};

}  // namespace quon::fmt
