// `LookupHost`: the addresses the resolver gives for a host, with a port.
//
// The resolver is asked for stream sockets of any family (hints all zero
// but the socket type, no service). The list it returns is owned here and
// released with `freeaddrinfo` when the value dies, also when an exception
// unwinds through its owner. Iteration yields the IPv4 and IPv6 entries in
// the resolver's order, each with the stored port; entries of other
// families are skipped.
//
// The resolver reads some texts differently from the address parsers: for
// "010.0.0.1" it gives 8.0.0.1 (octal), where `Ipv4Addr::from_str` reads
// 10.0.0.1.
#pragma once

#include "hosted/sys/unix/net/c.hpp"

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/str/str.hpp"
#include "hosted/io/error.hpp"
#include "hosted/net/addr.hpp"

namespace quon::sys_common::net {

namespace c = sys::unix::net::c;

class LookupHost {
public:
    // A 0 byte in `host` is `InvalidInput` "data provided contains a nul
    // byte", before any call; a resolver failure goes through `cvt_gai`.
    static io::Result<LookupHost> from(str host, u16 port);
    // "host:port", split at the last ':': no ':' is `InvalidInput` "invalid
    // socket address", a port that is not a 16-bit decimal number (a leading
    // '+' is accepted) is `InvalidInput` "invalid port value".
    static io::Result<LookupHost> from_str(str text);

    LookupHost(LookupHost&& other) noexcept : original_(other.original_), cur_(other.cur_), port_(other.port_) {
        other.original_ = nullptr;
        other.cur_ = nullptr;
    }
    LookupHost& operator=(LookupHost&&) = delete;
    LookupHost(const LookupHost&) = delete;
    LookupHost& operator=(const LookupHost&) = delete;
    ~LookupHost();

    u16 port() const { return port_; }
    // The next IPv4 or IPv6 address, or none at the end of the list. An entry
    // shorter than its family's record panics with the length assertion.
    Option<quon::net::SocketAddr> next();

private:
    LookupHost(c::addrinfo* list, u16 port) : original_(list), cur_(list), port_(port) {}

    c::addrinfo* original_;  // owned; null once moved from
    c::addrinfo* cur_;
    u16 port_;
};

// The host and port of a "host:port" text, split at the last ':', with the
// two errors of `LookupHost::from_str`.
struct HostPort {
    str host;
    u16 port;
};
io::Result<HostPort> split_host_port(str text);

}  // namespace quon::sys_common::net
