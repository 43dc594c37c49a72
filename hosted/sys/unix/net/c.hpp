// The socket records of this system, declared by the library itself so
// that code outside the platform layer can build and read them without the
// system's headers.
//
// Every record has the host's layout exactly (no length byte before the
// family here; the family is a 16-bit field at offset 0): `layout.cpp`
// compares each size and field offset with the system's own at compile
// time. Addresses therefore pass to the
// socket calls in place.
//
// The constants are in `consts.hpp`.
#pragma once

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

}  // namespace quon::sys::unix::net::c
