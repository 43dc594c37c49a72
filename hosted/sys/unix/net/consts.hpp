// The socket constants of this system under their system names, for the
// sources above the platform layer, which do not see the system's headers.
// `layout.cpp` checks each value against the system's at compile time.
//
// The system's headers define the same names as macros, so a source
// includes either those headers or this one, never both; no header meant
// for callers includes this one.
#pragma once

#ifdef AF_INET
#error "the library's socket constants and the system's socket headers in one source"
#endif

namespace quon::sys::unix::net::c {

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
