// The socket records and constants of this system, declared by the library
// itself so that code outside the platform layer can build and read them
// without the system's headers.
//
// Every record has the host's layout exactly (no length byte before the
// family here; the family is a 16-bit field at offset 0), and every constant
// the host's value: `layout.cpp` compares each size, field offset and value
// with the system's own at compile time. Addresses therefore pass to the
// socket calls in place.
//
// The constants carry the system's names. A file that includes the system's
// socket headers sees those names as macros, so no file includes both: the
// platform layer's own sources use the system's macros, everything above it
// uses these.
#pragma once

#ifdef AF_INET
#error "the library's socket records must be included before the system's socket headers"
#endif

#include "base/core/types.hpp"

namespace quon::sys::unix::net::c {

using socklen_t = u32;
using sa_family_t = u16;
using in_port_t = u16;

// ---- records ----

struct sockaddr {
    sa_family_t sa_family;
    char sa_data[14];
};

// Room for an address of any family, aligned for each.
struct alignas(8) sockaddr_storage {
    sa_family_t ss_family;
    u8 ss_padding[126];
};

// The four bytes of an IPv4 address in network order.
struct in_addr {
    u32 s_addr;
};

// The sixteen bytes of an IPv6 address in network order. (The IP socket
// records themselves are those the socket addresses hold: `net/raw.hpp`.)
struct alignas(4) in6_addr {
    u8 bytes[16];
};

// The path buffer is 108 bytes; a name that fills it has no terminator.
inline constexpr usize SUN_PATH_LEN = 108;
struct sockaddr_un {
    sa_family_t sun_family;
    char sun_path[SUN_PATH_LEN];
};

struct ip_mreq {
    in_addr imr_multiaddr;
    in_addr imr_interface;
};

struct ipv6_mreq {
    in6_addr ipv6mr_multiaddr;
    u32 ipv6mr_interface;
};

// One entry of a resolver list; the list is the resolver's to free.
struct addrinfo {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    socklen_t ai_addrlen;
    sockaddr* ai_addr;
    char* ai_canonname;
    addrinfo* ai_next;
};

// The peer's credentials as the kernel records them at connect time.
struct ucred {
    i32 pid;
    u32 uid;
    u32 gid;
};

struct timeval {
    i64 tv_sec;
    i64 tv_usec;
};

// ---- constants ----

inline constexpr int AF_UNSPEC = 0;
inline constexpr int AF_UNIX = 1;
inline constexpr int AF_INET = 2;
inline constexpr int AF_INET6 = 10;

inline constexpr int SOCK_STREAM = 1;
inline constexpr int SOCK_DGRAM = 2;

inline constexpr int SOL_SOCKET = 1;
inline constexpr int SO_REUSEADDR = 2;
inline constexpr int SO_ERROR = 4;
inline constexpr int SO_BROADCAST = 6;
inline constexpr int SO_PEERCRED = 17;
inline constexpr int SO_RCVTIMEO = 20;
inline constexpr int SO_SNDTIMEO = 21;

inline constexpr int IPPROTO_IP = 0;
inline constexpr int IPPROTO_TCP = 6;
inline constexpr int IPPROTO_IPV6 = 41;

inline constexpr int TCP_NODELAY = 1;

inline constexpr int IP_TTL = 2;
inline constexpr int IP_MULTICAST_TTL = 33;
inline constexpr int IP_MULTICAST_LOOP = 34;
inline constexpr int IP_ADD_MEMBERSHIP = 35;
inline constexpr int IP_DROP_MEMBERSHIP = 36;

inline constexpr int IPV6_MULTICAST_LOOP = 19;
// Other names here of IPV6_ADD_MEMBERSHIP and IPV6_DROP_MEMBERSHIP.
inline constexpr int IPV6_JOIN_GROUP = 20;
inline constexpr int IPV6_LEAVE_GROUP = 21;
inline constexpr int IPV6_V6ONLY = 26;

inline constexpr int SHUT_RD = 0;
inline constexpr int SHUT_WR = 1;
inline constexpr int SHUT_RDWR = 2;

}  // namespace quon::sys::unix::net::c
