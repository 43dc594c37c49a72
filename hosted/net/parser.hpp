// Text to address: the parsers behind every `from_str` of the address types.
//
// The parsers work on bytes and must consume the whole input; anything else
// is `AddrParseError`, never a partial value. Every rule below either
// succeeds and consumes its part, or fails and consumes nothing:
//   - number: one or more digits of the radix, accumulated with an overflow
//     check in the target width (8 bits for IPv4 octets, 16 for groups and
//     ports, 32 for scope ids); an overflow fails the whole number. Hex
//     groups take at most 4 digits, a fifth fails the group. Decimal numbers
//     have no digit limit, so leading zeros are fine: "001.002.003.004" is
//     1.2.3.4 and "010.0.0.1" is 10.0.0.1;
//   - IPv4: four decimal octets separated by '.';
//   - groups(limit): up to `limit` groups separated by ':'. At each position
//     i < limit - 1 an embedded IPv4 address is tried first; it fills two
//     groups and ends the run. Otherwise a hex group is read; the first
//     failure ends the run;
//   - IPv6: a head of groups(8). Eight groups are the address. A head that
//     ended in IPv4 fails; otherwise "::" must follow, then a tail of
//     groups(7 - head), placed at the end with zeros in between. A head of
//     seven leaves a tail limit of 0, so "1:2:3:4:5:6:7::" is complete and
//     "1:2:3:4:5:6:7::1.2.3.4" fails;
//   - IP: IPv4 first, IPv6 only when that fails;
//   - socket V4: IPv4 ':' port; socket V6: '[' IPv6 ['%' scope id] ']' ':'
//     port; socket: V4, else V6.
//
// Where the C library reads differently: `inet_pton` rejects every decimal
// part with a leading zero ("001.002.003.004", "010.0.0.1",
// "::ffff:01.2.3.4"), and `getaddrinfo` reads "010.0.0.1" as octal, 8.0.0.1.
// These parsers read such parts as decimal, by the number rule above, so a
// host "010.0.0.1" is 10.0.0.1 when parsed but 8.0.0.1 when resolved. On
// every other text, acceptance and value agree with `inet_pton`.
//
// Parsing allocates nothing and reads each byte at most a few times.
#pragma once

#include "base/core/types.hpp"
#include "base/result/result.hpp"
#include "base/slice/slice.hpp"
#include "hosted/net/addr.hpp"
#include "hosted/net/addr_parse_error.hpp"
#include "hosted/net/ip.hpp"

namespace quon::net::parser {

[[nodiscard]] Result<Ipv4Addr, AddrParseError> parse_ipv4_addr(Slice<const u8> text);
[[nodiscard]] Result<Ipv6Addr, AddrParseError> parse_ipv6_addr(Slice<const u8> text);
[[nodiscard]] Result<IpAddr, AddrParseError> parse_ip_addr(Slice<const u8> text);
[[nodiscard]] Result<SocketAddrV4, AddrParseError> parse_socket_addr_v4(Slice<const u8> text);
[[nodiscard]] Result<SocketAddrV6, AddrParseError> parse_socket_addr_v6(Slice<const u8> text);
[[nodiscard]] Result<SocketAddr, AddrParseError> parse_socket_addr(Slice<const u8> text);

}  // namespace quon::net::parser
