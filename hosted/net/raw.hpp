// The socket-address records of this host, declared with its layout so that
// the socket addresses can hold them and pass them to the system calls in
// place. The platform layer checks sizes, field offsets and the family
// numbers against the system's own definitions at compile time.
//
// These records have no length byte: the family is a 16-bit field at offset 0.
#pragma once

#include "base/core/types.hpp"

namespace quon::net::raw {

// The address families of this host (AF_INET, AF_INET6).
inline constexpr u16 FAMILY_INET = 2;
inline constexpr u16 FAMILY_INET6 = 10;

// sockaddr_in: 16 bytes.
struct SockaddrIn {
    u16 sin_family;
    u16 sin_port;               // network order
    alignas(4) u8 sin_addr[4];  // in_addr, network order
    u8 sin_zero[8];
};

// sockaddr_in6: 28 bytes.
struct SockaddrIn6 {
    u16 sin6_family;
    u16 sin6_port;       // network order
    u32 sin6_flowinfo;   // as given, host order
    u8 sin6_addr[16];    // in6_addr, network order
    u32 sin6_scope_id;   // as given, host order
};

static_assert(sizeof(SockaddrIn) == 16 && alignof(SockaddrIn) == 4);
static_assert(sizeof(SockaddrIn6) == 28 && alignof(SockaddrIn6) == 4);

// A record and its length, as the socket calls take them.
struct SockaddrRef {
    const void* addr;
    u32 len;
};

}  // namespace quon::net::raw
