/*
 * Converts addresses, address and port pairs, and host text into a `SocketAddrs` sequence. Text is
 * first tried as a numeric address, and only when that fails does it go to `LookupHost`, whose
 * results are gathered into a vector. A single address is held directly in the sequence without a
 * vector.
 */
#include "hosted/net/to_socket_addrs.hpp"

#include "hosted/sys/unix/net/try.hpp"
#include "hosted/sys_common/net/lookup_host.hpp"

namespace quon::net {

using sys_common::net::LookupHost;

// `pos_` serves both forms: for a single address it is a flag that turns 1 once handed out, for a
// list the index of the next entry. Further calls after the end keep giving none.
Option<SocketAddr> SocketAddrs::next() {
    if (one_.is_some()) {
        if (pos_ != 0) return None;
        pos_ = 1;
        return one_;
    }
    if (pos_ == all_.len()) return None;
    return Some(all_[pos_++]);
}

namespace {

io::Result<SocketAddrs> collect(io::Result<LookupHost>&& lookup) {
    if (lookup.is_err()) return Err(static_cast<io::Error&&>(lookup.error()));
    Vec<SocketAddr> all;
    // Drains the lookup up front, keeping its order, so the sequence no longer depends on it.
    for (Option<SocketAddr> a = lookup.value().next(); a.is_some(); a = lookup.value().next()) all.push(a.value());
    return Ok(SocketAddrs(static_cast<Vec<SocketAddr>&&>(all)));
}

}  // namespace

io::Result<SocketAddrs> to_socket_addrs(const SocketAddr& addr) { return Ok(SocketAddrs(addr)); }
io::Result<SocketAddrs> to_socket_addrs(const SocketAddrV4& addr) { return Ok(SocketAddrs(SocketAddr(addr))); }
io::Result<SocketAddrs> to_socket_addrs(const SocketAddrV6& addr) { return Ok(SocketAddrs(SocketAddr(addr))); }
io::Result<SocketAddrs> to_socket_addrs(IpAddr ip, u16 port) { return Ok(SocketAddrs(SocketAddr(ip, port))); }
io::Result<SocketAddrs> to_socket_addrs(Ipv4Addr ip, u16 port) { return to_socket_addrs(IpAddr(ip), port); }
io::Result<SocketAddrs> to_socket_addrs(Ipv6Addr ip, u16 port) { return to_socket_addrs(IpAddr(ip), port); }

io::Result<SocketAddrs> to_socket_addrs(Slice<const SocketAddr> addrs) {
    return Ok(SocketAddrs(Vec<SocketAddr>::from_slice(addrs)));
}

io::Result<SocketAddrs> to_socket_addrs(str host, u16 port) {
    if (Result<Ipv4Addr, AddrParseError> v4 = Ipv4Addr::from_str(host); v4.is_ok())
        return to_socket_addrs(IpAddr(v4.value()), port);
    // Takes the bare address only; "[::1]" or "fe80::1%2" does not parse here and goes to the
    // lookup.
    if (Result<Ipv6Addr, AddrParseError> v6 = Ipv6Addr::from_str(host); v6.is_ok())
        return to_socket_addrs(IpAddr(v6.value()), port);
    return collect(LookupHost::from(host, port));
}

io::Result<SocketAddrs> to_socket_addrs(const String& host, u16 port) { return to_socket_addrs(host.as_str(), port); }

io::Result<SocketAddrs> to_socket_addrs(str text) {
    if (Result<SocketAddr, AddrParseError> addr = SocketAddr::from_str(text); addr.is_ok())
        return to_socket_addrs(addr.value());
    return collect(LookupHost::from_str(text));
}

io::Result<SocketAddrs> to_socket_addrs(const String& text) { return to_socket_addrs(text.as_str()); }

}  // namespace quon::net
