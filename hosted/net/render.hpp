// The text forms of the addresses, rendered into caller buffers of fixed
// size: the one place both the direct and the padded Display paths get
// their text from. Each function returns the length written; the buffer
// must hold the longest text of its kind.
#pragma once

#include "base/core/types.hpp"
#include "hosted/net/addr.hpp"
#include "hosted/net/ip.hpp"

namespace quon::net::render {

inline constexpr usize IPV4_MAX = 15;         // 255.255.255.255
inline constexpr usize IPV6_MAX = 39;         // eight groups of four digits
inline constexpr usize SOCKET_V4_MAX = 21;    // IPv4, ':', five digits
inline constexpr usize SOCKET_V6_MAX = 58;    // '[', IPv6, '%', ten digits, "]:", five digits

usize ipv4(const Ipv4Addr& a, char* out);
usize ipv6(const Ipv6Addr& a, char* out);
usize socket_v4(const SocketAddrV4& a, char* out);
usize socket_v6(const SocketAddrV6& a, char* out);

}  // namespace quon::net::render
