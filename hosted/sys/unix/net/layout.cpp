// The one place where the library's own socket records and constants
// (`c.hpp`) meet the system's: every size, alignment, field offset and value
// must agree, or this file does not compile.
//
// The library's constants are captured under other names before the system
// headers are seen, because those headers define the same names as macros.
#include "hosted/sys/unix/net/c.hpp"
#include "hosted/sys/unix/net/consts.hpp"

#include <cstddef>

#include "hosted/net/raw.hpp"

// X(name) for every constant of `c.hpp`.
#define QUON_NET_CONSTANTS(X)                                                                               \
    X(AF_UNSPEC) X(AF_UNIX) X(AF_INET) X(AF_INET6) X(SOCK_STREAM) X(SOCK_DGRAM) X(SOL_SOCKET) X(SO_REUSEADDR) \
    X(SO_ERROR) X(SO_BROADCAST) X(SO_PEERCRED) X(SO_RCVTIMEO) X(SO_SNDTIMEO) X(IPPROTO_IP) X(IPPROTO_TCP)     \
    X(IPPROTO_IPV6) X(TCP_NODELAY) X(IP_TTL) X(IP_MULTICAST_TTL) X(IP_MULTICAST_LOOP) X(IP_ADD_MEMBERSHIP)    \
    X(IP_DROP_MEMBERSHIP) X(IPV6_MULTICAST_LOOP) X(IPV6_JOIN_GROUP) X(IPV6_LEAVE_GROUP) X(IPV6_V6ONLY)        \
    X(SHUT_RD) X(SHUT_WR) X(SHUT_RDWR)

namespace quon::sys::unix::net::ours {
// For `AF_INET` this yields `AF_INET_value = c::AF_INET`. It has to expand before the system
// headers come in, since their macro would replace the name after `c::`.
#define QUON_CAPTURE(name) inline constexpr long long name##_value = c::name;
QUON_NET_CONSTANTS(QUON_CAPTURE)
#undef QUON_CAPTURE
}  // namespace quon::sys::unix::net::ours

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>

namespace quon::sys::unix::net {

// The operand of `##` is not macro-expanded, so `AF_INET` still forms `AF_INET_value`, while the
// parenthesised `name` expands to the system's value. One list thus serves both sides, and a
// constant added to it is captured and checked together.
#define QUON_SAME_VALUE(name) static_assert(ours::name##_value == (name), "the value of " #name);
QUON_NET_CONSTANTS(QUON_SAME_VALUE)
#undef QUON_SAME_VALUE

// The other names of the IPv6 membership options are the ones of this system.
static_assert(IPV6_JOIN_GROUP == IPV6_ADD_MEMBERSHIP && IPV6_LEAVE_GROUP == IPV6_DROP_MEMBERSHIP);

// Equal size alone would let a signed type pass; -1 converts to a positive value only in an
// unsigned one.
static_assert(sizeof(c::socklen_t) == sizeof(::socklen_t) && c::socklen_t(-1) > 0 && ::socklen_t(-1) > 0);
static_assert(sizeof(c::sa_family_t) == sizeof(::sa_family_t));
static_assert(sizeof(c::in_port_t) == sizeof(::in_port_t));

// Alignment counts as well as size, because the library's records are handed to system calls in
// place.
#define QUON_SAME_RECORD(ours, theirs) \
    static_assert(sizeof(ours) == sizeof(theirs) && alignof(ours) == alignof(theirs), "the size of " #theirs)
// Compares offset and size but not type, so pointers to the library's own records can stand for
// pointers to the system's. Offsets catch what the record check cannot: two swapped fields of
// equal size leave the total unchanged.
#define QUON_SAME_FIELD(ours, theirs, ours_field, theirs_field)                                     \
    static_assert(offsetof(ours, ours_field) == offsetof(theirs, theirs_field) &&                   \
                      sizeof(ours::ours_field) == sizeof(theirs::theirs_field),                     \
                  "the field " #theirs "::" #theirs_field)

QUON_SAME_RECORD(c::sockaddr, ::sockaddr);
QUON_SAME_FIELD(c::sockaddr, ::sockaddr, sa_family, sa_family);
QUON_SAME_FIELD(c::sockaddr, ::sockaddr, sa_data, sa_data);

QUON_SAME_RECORD(c::sockaddr_storage, ::sockaddr_storage);
QUON_SAME_FIELD(c::sockaddr_storage, ::sockaddr_storage, ss_family, ss_family);
// 2 bytes of family and 126 of padding make 128. The padding has no field check; the total size
// covers it.
static_assert(sizeof(c::sockaddr_storage) == 128);

QUON_SAME_RECORD(c::in_addr, ::in_addr);
QUON_SAME_FIELD(c::in_addr, ::in_addr, s_addr, s_addr);
// Checked as a whole only. The library's side is a plain byte array, whose natural alignment of 1
// is raised to 4 by `alignas`.
QUON_SAME_RECORD(c::in6_addr, ::in6_addr);

// The records the socket addresses hold.
static_assert(quon::net::raw::FAMILY_INET == AF_INET && quon::net::raw::FAMILY_INET6 == AF_INET6);
using quon::net::raw::SockaddrIn;
using quon::net::raw::SockaddrIn6;
QUON_SAME_RECORD(SockaddrIn, ::sockaddr_in);
QUON_SAME_FIELD(SockaddrIn, ::sockaddr_in, sin_family, sin_family);
QUON_SAME_FIELD(SockaddrIn, ::sockaddr_in, sin_port, sin_port);
QUON_SAME_FIELD(SockaddrIn, ::sockaddr_in, sin_addr, sin_addr);
QUON_SAME_FIELD(SockaddrIn, ::sockaddr_in, sin_zero, sin_zero);
// Fixed numbers beside the comparison with the system: family at 0, port at 2, address at 4, and 8
// bytes of `sin_zero` from 8 fill the 16.
static_assert(sizeof(SockaddrIn) == 16 && offsetof(SockaddrIn, sin_port) == 2 && offsetof(SockaddrIn, sin_addr) == 4);

QUON_SAME_RECORD(SockaddrIn6, ::sockaddr_in6);
QUON_SAME_FIELD(SockaddrIn6, ::sockaddr_in6, sin6_family, sin6_family);
QUON_SAME_FIELD(SockaddrIn6, ::sockaddr_in6, sin6_port, sin6_port);
QUON_SAME_FIELD(SockaddrIn6, ::sockaddr_in6, sin6_flowinfo, sin6_flowinfo);
QUON_SAME_FIELD(SockaddrIn6, ::sockaddr_in6, sin6_addr, sin6_addr);
QUON_SAME_FIELD(SockaddrIn6, ::sockaddr_in6, sin6_scope_id, sin6_scope_id);
// The 16 address bytes run from 8 to 23, so the scope id starts at 24 and its 4 bytes end the
// record at 28, with no padding.
static_assert(sizeof(SockaddrIn6) == 28 && offsetof(SockaddrIn6, sin6_flowinfo) == 4 &&
              offsetof(SockaddrIn6, sin6_addr) == 8 && offsetof(SockaddrIn6, sin6_scope_id) == 24);

QUON_SAME_RECORD(c::sockaddr_un, ::sockaddr_un);
QUON_SAME_FIELD(c::sockaddr_un, ::sockaddr_un, sun_family, sun_family);
QUON_SAME_FIELD(c::sockaddr_un, ::sockaddr_un, sun_path, sun_path);
// 2 bytes of family and 108 of path make 110; with an alignment of 2 nothing is added at the end.
static_assert(sizeof(c::sockaddr_un) == 110 && c::SUN_PATH_LEN == sizeof(::sockaddr_un::sun_path));

QUON_SAME_RECORD(c::ip_mreq, ::ip_mreq);
QUON_SAME_FIELD(c::ip_mreq, ::ip_mreq, imr_multiaddr, imr_multiaddr);
QUON_SAME_FIELD(c::ip_mreq, ::ip_mreq, imr_interface, imr_interface);
static_assert(sizeof(c::ip_mreq) == 8);

QUON_SAME_RECORD(c::ipv6_mreq, ::ipv6_mreq);
QUON_SAME_FIELD(c::ipv6_mreq, ::ipv6_mreq, ipv6mr_multiaddr, ipv6mr_multiaddr);
QUON_SAME_FIELD(c::ipv6_mreq, ::ipv6_mreq, ipv6mr_interface, ipv6mr_interface);
// 16 address bytes and a 4-byte interface index; the address's alignment of 4 keeps the total at
// 20.
static_assert(sizeof(c::ipv6_mreq) == 20);

// The order of the two pointers `ai_addr` and `ai_canonname` matters: swapping them would keep the
// record's size, and only their offset checks would fail.
QUON_SAME_RECORD(c::addrinfo, ::addrinfo);
QUON_SAME_FIELD(c::addrinfo, ::addrinfo, ai_flags, ai_flags);
QUON_SAME_FIELD(c::addrinfo, ::addrinfo, ai_family, ai_family);
QUON_SAME_FIELD(c::addrinfo, ::addrinfo, ai_socktype, ai_socktype);
QUON_SAME_FIELD(c::addrinfo, ::addrinfo, ai_protocol, ai_protocol);
QUON_SAME_FIELD(c::addrinfo, ::addrinfo, ai_addrlen, ai_addrlen);
QUON_SAME_FIELD(c::addrinfo, ::addrinfo, ai_addr, ai_addr);
QUON_SAME_FIELD(c::addrinfo, ::addrinfo, ai_canonname, ai_canonname);
QUON_SAME_FIELD(c::addrinfo, ::addrinfo, ai_next, ai_next);

QUON_SAME_RECORD(c::ucred, ::ucred);
QUON_SAME_FIELD(c::ucred, ::ucred, pid, pid);
QUON_SAME_FIELD(c::ucred, ::ucred, uid, uid);
QUON_SAME_FIELD(c::ucred, ::ucred, gid, gid);
// Three 4-byte fields without padding.
static_assert(sizeof(c::ucred) == 12);

// Both library fields are 64 bits wide, so a system with a narrower `tv_sec` or `tv_usec` stops
// the build here.
QUON_SAME_RECORD(c::timeval, ::timeval);
QUON_SAME_FIELD(c::timeval, ::timeval, tv_sec, tv_sec);
QUON_SAME_FIELD(c::timeval, ::timeval, tv_usec, tv_usec);

#undef QUON_SAME_FIELD
#undef QUON_SAME_RECORD

}  // namespace quon::sys::unix::net
