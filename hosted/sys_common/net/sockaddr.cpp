/*
 * Picks the socket family for an address and turns a raw system record back into a `SocketAddr`,
 * choosing the record type by the family stored in it.
 */
#include "hosted/sys_common/net/sockaddr.hpp"

#include "hosted/sys/unix/net/consts.hpp"

#include "base/panicking/entry.hpp"
#include "hosted/net/raw.hpp"

namespace quon::sys_common::net {

namespace raw = quon::net::raw;

int family_of(const quon::net::SocketAddr& addr) { return addr.is_ipv4() ? c::AF_INET : c::AF_INET6; }

// The family is read before `len` is looked at, so `addr` must be readable at least through that
// field, even for a short record.
io::Result<quon::net::SocketAddr> sockaddr_to_addr(const c::sockaddr* addr, usize len) {
    switch (addr->sa_family) {
        case c::AF_INET: {
            if (len < sizeof(raw::SockaddrIn)) [[unlikely]]
                panicking::panic("assertion failed: len as usize >= mem::size_of::<c::sockaddr_in>()");
            raw::SockaddrIn record;
            // Copying into a local of the right type avoids reading the caller's generic record
            // through a pointer of another type.
            mem::copy(&record, addr, sizeof record);
            return Ok(quon::net::SocketAddr(quon::net::SocketAddrV4::from(record)));
        }
        case c::AF_INET6: {
            if (len < sizeof(raw::SockaddrIn6)) [[unlikely]]
                panicking::panic("assertion failed: len as usize >= mem::size_of::<c::sockaddr_in6>()");
            raw::SockaddrIn6 record;
            mem::copy(&record, addr, sizeof record);
            return Ok(quon::net::SocketAddr(quon::net::SocketAddrV6::from(record)));
        }
        default: return Err(io::Error::new_(io::ErrorKind::InvalidInput, "invalid argument"));
    }
}

}  // namespace quon::sys_common::net
