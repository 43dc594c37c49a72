// The `shutdown` direction of a `net::Shutdown` value. For the library's
// sources only (it brings in the socket constants).
#pragma once

#include "hosted/sys/unix/net/consts.hpp"

#include "hosted/net/shutdown.hpp"

namespace quon::sys::unix::net {

constexpr int shutdown_how(quon::net::Shutdown how) {
    switch (how) {
        case quon::net::Shutdown::Read: return c::SHUT_RD;
        case quon::net::Shutdown::Write: return c::SHUT_WR;
        case quon::net::Shutdown::Both: return c::SHUT_RDWR;
    }
    return c::SHUT_RDWR;
}

}  // namespace quon::sys::unix::net
