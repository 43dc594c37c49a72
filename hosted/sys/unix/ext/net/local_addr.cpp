/*
 * Fetches one end's address of a socket, leaving every decision about its validity to the shared
 * address check.
 */
#include "hosted/sys/unix/ext/net/local_addr.hpp"

#include "hosted/sys/unix/net/try.hpp"

namespace quon::sys::unix::ext::net {

io::Result<SocketAddr> address_of(const unix::net::Socket& socket, Side side) {
    c::sockaddr_un addr{};
    // Passed in as the room available, then overwritten with the length the kernel reports.
    c::socklen_t len = sizeof addr;
    c::sockaddr* raw = reinterpret_cast<c::sockaddr*>(&addr);
    if (side == Side::Local)
        (void)QUON_NET_TRY(socket.socket_name(raw, &len));
    else
        (void)QUON_NET_TRY(socket.peer_name(raw, &len));
    return SocketAddr::from_parts(addr, len);
}

}  // namespace quon::sys::unix::ext::net
