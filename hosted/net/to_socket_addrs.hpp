// `to_socket_addrs`: every source of socket addresses as a sequence of
// `SocketAddr`.
//
//   a SocketAddr, SocketAddrV4 or SocketAddrV6     that one address
//   (IpAddr / Ipv4Addr / Ipv6Addr, port)          SocketAddr::new_(ip, port)
//   a slice of SocketAddr                         its elements, copied
//   (host text, port)                             the host read as an Ipv4Addr,
//                                                 else as an Ipv6Addr, gives one
//                                                 address; otherwise the resolver's
//                                                 addresses with that port
//   a "host:port" text                            the text read as a SocketAddr
//                                                 gives one address; otherwise it is
//                                                 split at its last ':' and the
//                                                 host resolved (errors of
//                                                 `LookupHost::from_str`)
//
// The resolver's addresses are all collected before the sequence is
// returned, so no resolver list outlives the call. A host is read by the
// address parsers before the resolver sees it, and the two read some texts
// differently: ("010.0.0.1", 80) gives 10.0.0.1 here, where the resolver
// itself reads the octal 8.0.0.1.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"
#include "heap/string/string.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/io/error.hpp"
#include "hosted/net/addr.hpp"
#include "hosted/net/ip.hpp"

namespace quon::net {

// The addresses of one source, in order; one address is held without an
// allocation.
class SocketAddrs {
public:
    explicit SocketAddrs(SocketAddr one) : one_(Some(one)), pos_(0) {}
    explicit SocketAddrs(Vec<SocketAddr>&& all) : one_(None), all_(static_cast<Vec<SocketAddr>&&>(all)), pos_(0) {}

    Option<SocketAddr> next();
    // How many are left.
    usize len() const { return (one_.is_some() ? 1 : all_.len()) - pos_; }

private:
    Option<SocketAddr> one_;
    Vec<SocketAddr> all_;
    usize pos_;
};

io::Result<SocketAddrs> to_socket_addrs(const SocketAddr& addr);
io::Result<SocketAddrs> to_socket_addrs(const SocketAddrV4& addr);
io::Result<SocketAddrs> to_socket_addrs(const SocketAddrV6& addr);
io::Result<SocketAddrs> to_socket_addrs(IpAddr ip, u16 port);
io::Result<SocketAddrs> to_socket_addrs(Ipv4Addr ip, u16 port);
io::Result<SocketAddrs> to_socket_addrs(Ipv6Addr ip, u16 port);
io::Result<SocketAddrs> to_socket_addrs(Slice<const SocketAddr> addrs);
io::Result<SocketAddrs> to_socket_addrs(str host, u16 port);
io::Result<SocketAddrs> to_socket_addrs(const String& host, u16 port);
io::Result<SocketAddrs> to_socket_addrs(str text);
io::Result<SocketAddrs> to_socket_addrs(const String& text);

}  // namespace quon::net
