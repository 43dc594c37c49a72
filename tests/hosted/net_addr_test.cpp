// Addresses: construction and accessors against the byte layout, the
// records against the system's own, classification tables, equality and
// order across the kinds, the parser's edge cases, and the text forms with
// width, alignment and precision.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosted/net/addr.hpp"
#include "hosted/net/ip.hpp"
#include "hosted/net/parser.hpp"
#include "support/string_sink.hpp"

namespace quon::net {
namespace {

using test::render;

// The records are the system's, byte for byte.
static_assert(sizeof(raw::SockaddrIn) == sizeof(sockaddr_in));
static_assert(alignof(raw::SockaddrIn) == alignof(sockaddr_in));
// Size and alignment alone would let two fields of equal width trade places unnoticed, so the
// offset of each field that carries data is compared as well.
static_assert(offsetof(raw::SockaddrIn, sin_family) == offsetof(sockaddr_in, sin_family));
static_assert(offsetof(raw::SockaddrIn, sin_port) == offsetof(sockaddr_in, sin_port));
static_assert(offsetof(raw::SockaddrIn, sin_addr) == offsetof(sockaddr_in, sin_addr));
static_assert(sizeof(raw::SockaddrIn6) == sizeof(sockaddr_in6));
static_assert(alignof(raw::SockaddrIn6) == alignof(sockaddr_in6));
static_assert(offsetof(raw::SockaddrIn6, sin6_family) == offsetof(sockaddr_in6, sin6_family));
static_assert(offsetof(raw::SockaddrIn6, sin6_port) == offsetof(sockaddr_in6, sin6_port));
static_assert(offsetof(raw::SockaddrIn6, sin6_flowinfo) == offsetof(sockaddr_in6, sin6_flowinfo));
static_assert(offsetof(raw::SockaddrIn6, sin6_addr) == offsetof(sockaddr_in6, sin6_addr));
// sin6_flowinfo and sin6_scope_id are both 32 bits wide, so swapping them would leave the record's
// size unchanged; comparing both offsets catches it.
static_assert(offsetof(raw::SockaddrIn6, sin6_scope_id) == offsetof(sockaddr_in6, sin6_scope_id));
// The number for AF_INET6 differs between systems, so the library's own constants have to be
// checked against the headers of the system being built for.
static_assert(raw::FAMILY_INET == AF_INET && raw::FAMILY_INET6 == AF_INET6);
// The memory comparisons further down read an address object as 4 or 16 raw bytes, which makes
// sense only if the classes hold nothing besides the address.
static_assert(sizeof(Ipv4Addr) == sizeof(in_addr) && alignof(Ipv4Addr) == alignof(in_addr));
static_assert(sizeof(Ipv6Addr) == sizeof(in6_addr) && alignof(Ipv6Addr) == alignof(in6_addr));

// Usable in constant expressions.
static_assert(Ipv4Addr(127, 0, 0, 1) == Ipv4Addr::LOCALHOST);
// The first octet is the most significant byte: 0x7f000001 is 127.0.0.1.
static_assert(Ipv4Addr::from(0x7f000001u).is_loopback());
// The integer 1 sets just the lowest bit of the last group, which gives ::1.
static_assert(Ipv6Addr::from(u128{1}) == Ipv6Addr::LOCALHOST);
static_assert(SocketAddr(Ipv4Addr::LOCALHOST, 80).port() == 80);

// Copies n raw bytes into a string so that two records can be compared with EXPECT_EQ, padding
// included. The length is passed explicitly because records contain 0 bytes, at which a plain C
// string would end. The caller must have n readable bytes at p.
std::string bytes(const void* p, usize n) { return std::string(static_cast<const char*>(p), n); }

TEST(NetAddrTest, Ipv4ConstructionAndBytes) {
    const Ipv4Addr a(192, 168, 1, 20);
    EXPECT_EQ(a.octets(), (std::array<u8, 4>{192, 168, 1, 20}));
    // The octets in hexadecimal are 192 = c0, 168 = a8, 1 = 01 and 20 = 14, joined with the first
    // octet on top.
    EXPECT_EQ(a.to_u32(), 0xc0a80114u);
    EXPECT_EQ(Ipv4Addr::from(0xc0a80114u), a);
    EXPECT_EQ(Ipv4Addr::from(std::array<u8, 4>{192, 168, 1, 20}), a);
    EXPECT_EQ(Ipv4Addr::new_(192, 168, 1, 20), a);
    // Network order in memory, as in_addr holds it.
    in_addr sys{};
    // htonl puts c0 at the lowest address whatever the byte order of the host, so the memory reads
    // c0 a8 01 14.
    sys.s_addr = htonl(0xc0a80114u);
    // The accessors would agree with each other even if the value were held in host order; only a
    // look at the raw bytes tells the two apart.
    EXPECT_EQ(std::memcmp(&a, &sys, 4), 0);
    EXPECT_EQ(Ipv4Addr::UNSPECIFIED.to_u32(), 0u);
    EXPECT_EQ(Ipv4Addr::BROADCAST.to_u32(), 0xffffffffu);
    // Each pair of octets becomes one group, 1.2 giving 0x0102 and 3.4 giving 0x0304. The
    // compatible form leaves the six groups before them at zero, while the mapped form on the next
    // line sets the sixth to 0xffff.
    EXPECT_EQ(Ipv4Addr(1, 2, 3, 4).to_ipv6_compatible(), Ipv6Addr(0, 0, 0, 0, 0, 0, 0x0102, 0x0304));
    EXPECT_EQ(Ipv4Addr(1, 2, 3, 4).to_ipv6_mapped(), Ipv6Addr(0, 0, 0, 0, 0, 0xffff, 0x0102, 0x0304));
}

TEST(NetAddrTest, Ipv6ConstructionAndBytes) {
    const Ipv6Addr a(0x2001, 0xdb8, 0, 0x12, 0x3400, 0, 0xabcd, 0xffff);
    // The same address as groups and as octets. Each group splits high byte first, so 0xdb8
    // becomes 0x0d, 0xb8 and 0x12 becomes 0, 0x12. Groups with differing bytes are what would
    // expose a swap.
    const std::array<u16, 8> groups{0x2001, 0xdb8, 0, 0x12, 0x3400, 0, 0xabcd, 0xffff};
    const std::array<u8, 16> octets{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0x12, 0x34, 0, 0, 0, 0xab, 0xcd, 0xff, 0xff};
    EXPECT_EQ(a.segments(), groups);
    EXPECT_EQ(a.octets(), octets);
    EXPECT_EQ(Ipv6Addr::from(groups), a);
    EXPECT_EQ(Ipv6Addr::from(octets), a);
    // The upper half holds groups one to four (2001 0db8 0000 0012), the lower half groups five to
    // eight (3400 0000 abcd ffff). The value is widened to u128 before the shift, since shifting a
    // 64-bit integer by 64 is undefined.
    const u128 n = (u128{0x20010db800000012u} << 64) | 0x34000000abcdffffu;
    // Written with == inside EXPECT_TRUE, so the test framework is not asked to print a 128-bit
    // integer.
    EXPECT_TRUE(a.to_u128() == n);
    EXPECT_EQ(Ipv6Addr::from(n), a);
    EXPECT_EQ(std::memcmp(&a, octets.data(), 16), 0);
    // The array type selects the kind: 16 octets or 8 groups make a V6 value, 4 octets a V4 value.
    EXPECT_EQ(IpAddr::from(octets), IpAddr(a));
    EXPECT_EQ(IpAddr::from(groups), IpAddr(a));
    EXPECT_EQ(IpAddr::from(std::array<u8, 4>{1, 2, 3, 4}), IpAddr(Ipv4Addr(1, 2, 3, 4)));
}

TEST(NetAddrTest, SocketAddrRecordsAreTheSystemsOwn) {
    const SocketAddrV4 v4(Ipv4Addr(10, 1, 2, 3), 8080);
    // The braces zero the whole record, sin_zero included. The byte comparison below covers that
    // padding, so v4 must have zeroed its own as well.
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(8080);
    in.sin_addr.s_addr = htonl(0x0a010203u);
    // This compares what a system call would read, including the family and the network-order
    // port, which the accessors alone would not reveal.
    EXPECT_EQ(bytes(&v4.as_raw(), sizeof in), bytes(&in, sizeof in));
    EXPECT_EQ(SocketAddrV4::from(v4.as_raw()), v4);

    const SocketAddrV6 v6(Ipv6Addr(0xfe80, 0, 0, 0, 0, 0, 0, 7), 443, 0x12345, 9);
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(443);
    // flowinfo and the scope id are assigned as plain numbers, without htonl, and the bytes must
    // still match: SocketAddrV6 stores both just as given, unlike the port, which is in network
    // order.
    in6.sin6_flowinfo = 0x12345;
    // fe80::7 has three nonzero octets, at positions 0, 1 and 15; the rest stay zero from the
    // braces.
    in6.sin6_addr.s6_addr[0] = 0xfe;
    in6.sin6_addr.s6_addr[1] = 0x80;
    in6.sin6_addr.s6_addr[15] = 7;
    in6.sin6_scope_id = 9;
    EXPECT_EQ(bytes(&v6.as_raw(), sizeof in6), bytes(&in6, sizeof in6));

    // The two values are named, so they are still alive when the references taken from them are
    // read below.
    const SocketAddr any4 = v4, any6 = v6;
    const raw::SockaddrRef r4 = any4.as_raw();
    const raw::SockaddrRef r6 = any6.as_raw();
    // The length must follow the kind held, not the size of SocketAddr itself, because socket
    // calls take the record's length along with its address.
    EXPECT_EQ(r4.len, sizeof(sockaddr_in));
    EXPECT_EQ(r6.len, sizeof(sockaddr_in6));
    EXPECT_EQ(bytes(r4.addr, r4.len), bytes(&in, sizeof in));
    EXPECT_EQ(bytes(r6.addr, r6.len), bytes(&in6, sizeof in6));

    // A record from the system is kept whole, padding included.
    raw::SockaddrIn odd = v4.as_raw();
    // Any nonzero byte would do here. Rebuilding the record from its address and port would lose
    // it and fail the comparison of all 16 bytes.
    odd.sin_zero[3] = 0x5a;
    const SocketAddrV4 kept = SocketAddrV4::from(odd);
    EXPECT_EQ(bytes(&kept.as_raw(), 16), bytes(&odd, 16));
    EXPECT_EQ(kept, v4);  // padding takes no part in equality
}

TEST(NetAddrTest, SocketAddrAccessorsAndSetters) {
    SocketAddrV4 v4(Ipv4Addr(1, 2, 3, 4), 1);
    v4.set_ip(Ipv4Addr(5, 6, 7, 8));
    // The two bytes of 0xfffe differ, so a missing byte swap in either the setter or the getter
    // would show up as 0xfeff.
    v4.set_port(0xfffe);
    EXPECT_EQ(v4.ip(), Ipv4Addr(5, 6, 7, 8));
    EXPECT_EQ(v4.port(), 0xfffe);

    SocketAddrV6 v6(Ipv6Addr::LOCALHOST, 2, 3, 4);
    EXPECT_EQ(v6.flowinfo(), 3u);
    EXPECT_EQ(v6.scope_id(), 4u);
    v6.set_ip(Ipv6Addr::UNSPECIFIED);
    v6.set_port(5);
    // All 32 bits must survive; the setter does not mask the value down to the 20 bits of a flow
    // label.
    v6.set_flowinfo(0xffffffff);
    // Only the top bit is set, so a trip through a signed or narrower type would change the
    // result.
    v6.set_scope_id(0x80000000);
    EXPECT_EQ(v6.ip(), Ipv6Addr::UNSPECIFIED);
    EXPECT_EQ(v6.port(), 5);
    EXPECT_EQ(v6.flowinfo(), 0xffffffffu);
    EXPECT_EQ(v6.scope_id(), 0x80000000u);

    // Building from an address and a port alone leaves flowinfo and scope id at zero, as the next
    // checks confirm.
    SocketAddr s = SocketAddr::new_(Ipv6Addr::LOCALHOST, 99);
    EXPECT_TRUE(s.is_ipv6());
    EXPECT_EQ(s.as_v6().flowinfo(), 0u);
    EXPECT_EQ(s.as_v6().scope_id(), 0u);
    // as_v6 gives access to the record inside s rather than to a copy: the 7 written here is read
    // back from s after the next set_ip.
    s.as_v6().set_scope_id(7);
    // Same family: only the address changes; scope id stays.
    s.set_ip(Ipv6Addr(1, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(s.as_v6().scope_id(), 7u);
    EXPECT_EQ(s.port(), 99);
    // Other family: the other kind with the same port.
    s.set_ip(Ipv4Addr(9, 9, 9, 9));
    EXPECT_TRUE(s.is_ipv4());
    // Comparing with a freshly built value covers the address, the port and the kind at once.
    EXPECT_EQ(s, SocketAddr(SocketAddrV4(Ipv4Addr(9, 9, 9, 9), 99)));
    s.set_port(100);
    // Going back to V6 starts from a fresh record. The port 100 carries over, but the scope id is
    // 0, not the 7 set earlier, because the V4 value in between had no place to keep it.
    s.set_ip(Ipv6Addr::LOCALHOST);
    EXPECT_EQ(s, SocketAddr(SocketAddrV6(Ipv6Addr::LOCALHOST, 100, 0, 0)));
    EXPECT_EQ(s.ip(), IpAddr(Ipv6Addr::LOCALHOST));
}

TEST(NetAddrTest, EqualityAndOrder) {
    const Ipv4Addr a(1, 2, 3, 4), b(1, 2, 3, 5), c(200, 0, 0, 0);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);  // numeric, not per-octet signed
    // Groups compare as unsigned numbers. Read as a signed 16-bit value, 0xff00 would be -256 and
    // sort below 1.
    EXPECT_LT(Ipv6Addr(1, 0, 0, 0, 0, 0, 0, 0), Ipv6Addr(0xff00, 0, 0, 0, 0, 0, 0, 0));
    // The first differing group decides, so a 1 in the seventh group outweighs 0xffff in the
    // eighth. Comparing stored bytes as little-endian integers would get this backwards.
    EXPECT_LT(Ipv6Addr(0, 0, 0, 0, 0, 0, 0, 0xffff), Ipv6Addr(0, 0, 0, 0, 0, 0, 1, 0));

    // IpAddr: every V4 first; against bare addresses the same way.
    const IpAddr v4max = Ipv4Addr::BROADCAST;
    // These are the highest V4 and the lowest V6 address, so if this pair is in order, the
    // ordering holds for any other V4 and V6 pair too.
    const IpAddr v6min = Ipv6Addr::UNSPECIFIED;
    EXPECT_LT(v4max, v6min);
    // The bare address stands on either side in these checks, since both operand orders have to
    // work.
    EXPECT_TRUE(v6min > Ipv4Addr::BROADCAST);
    EXPECT_TRUE(Ipv4Addr::BROADCAST < v6min);
    EXPECT_TRUE(v4max < Ipv6Addr::UNSPECIFIED);
    EXPECT_TRUE(v4max == Ipv4Addr::BROADCAST);
    EXPECT_TRUE(Ipv4Addr::BROADCAST == v4max);
    // Both addresses are all zero bits, yet they are unequal because the kind takes part in
    // equality.
    EXPECT_FALSE(v6min == Ipv4Addr::UNSPECIFIED);
    EXPECT_FALSE(IpAddr(Ipv4Addr::UNSPECIFIED) == Ipv6Addr::UNSPECIFIED);
    EXPECT_TRUE((IpAddr(a) <=> b) == std::strong_ordering::less);
    EXPECT_TRUE((IpAddr(Ipv6Addr::LOCALHOST) <=> Ipv6Addr::LOCALHOST) == std::strong_ordering::equal);

    // SocketAddrV4: address first, then port.
    EXPECT_LT(SocketAddrV4(a, 65535), SocketAddrV4(b, 0));
    // With equal addresses the port decides. In the line before, the address wins although its
    // port is 65535 against 0.
    EXPECT_LT(SocketAddrV4(a, 1), SocketAddrV4(a, 2));
    EXPECT_NE(SocketAddrV4(a, 1), SocketAddrV4(a, 2));

    // SocketAddrV6: flowinfo and scope id make values unequal, not ordered.
    const SocketAddrV6 x(Ipv6Addr::LOCALHOST, 80, 0, 0);
    const SocketAddrV6 flow(Ipv6Addr::LOCALHOST, 80, 1, 0);
    const SocketAddrV6 scope(Ipv6Addr::LOCALHOST, 80, 0, 1);
    // The type is part of the contract: weak_ordering tells callers that two equivalent values
    // need not be equal, which strong_ordering would deny.
    static_assert(std::is_same_v<decltype(x <=> flow), std::weak_ordering>);
    // Neither value sorts before the other although they differ. A consequence for callers: a
    // std::set ordered by < would keep only one of x and flow.
    for (const SocketAddrV6& y : {flow, scope}) {
        EXPECT_NE(x, y);
        EXPECT_TRUE((x <=> y) == std::weak_ordering::equivalent);
        EXPECT_FALSE(x < y);
        EXPECT_FALSE(y < x);
    }
    // Port 80 sorts before 81 even though flowinfo and scope id are larger on the left; those two
    // fields must not leak into the order.
    EXPECT_LT(SocketAddrV6(Ipv6Addr::LOCALHOST, 80, 5, 5), SocketAddrV6(Ipv6Addr::LOCALHOST, 81, 0, 0));
    // The address comes before the port here too: :: with port 9999 sorts below ::1 with port 80.
    EXPECT_LT(SocketAddrV6(Ipv6Addr::UNSPECIFIED, 9999, 5, 5), x);

    // SocketAddr: every V4 first.
    const SocketAddr s4(SocketAddrV4(Ipv4Addr::BROADCAST, 65535));
    const SocketAddr s6(SocketAddrV6(Ipv6Addr::UNSPECIFIED, 0, 0, 0));
    EXPECT_LT(s4, s6);
    EXPECT_NE(s4, s6);
    // The wrapper has to pass on both answers of the V6 type, unequal and yet equivalent.
    EXPECT_NE(SocketAddr(x), SocketAddr(flow));
    EXPECT_TRUE((SocketAddr(x) <=> SocketAddr(flow)) == std::weak_ordering::equivalent);
}

// One address against every IPv4 predicate, in this column order.
struct V4Class {
    // The text is parsed to get the address and also names the row in a failure message.
    const char* text;
    // Rows fill these flags by position, so the field order, the column header and the rows must
    // change together. The trailing underscore in private_ avoids the keyword.
    bool unspecified, loopback, private_, link_local, shared, ietf, benchmarking, reserved, multicast, broadcast,
        documentation, global;
};

const V4Class V4_CLASSES[] = {
    // text              unsp loop priv link shar ietf bench resv mcast bcast doc glob
    {"0.0.0.0", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"0.1.2.3", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"1.1.1.1", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"9.255.255.255", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"10.0.0.1", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"11.0.0.0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"100.63.255.255", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"100.64.0.0", 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
    {"100.127.255.255", 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
    {"100.128.0.0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"127.0.0.1", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"127.255.255.255", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"169.254.10.65", 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    {"169.253.0.0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"172.15.255.255", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"172.16.0.0", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"172.31.255.255", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"172.32.0.0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"192.0.0.0", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
    {"192.0.0.8", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
    {"192.0.0.9", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1},
    {"192.0.0.10", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1},
    {"192.0.0.11", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
    {"192.0.0.255", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
    {"192.0.1.0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"192.0.2.255", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
    {"192.167.255.255", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"192.168.0.1", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"198.17.255.255", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"198.18.0.0", 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
    {"198.19.255.255", 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
    {"198.20.0.0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"198.51.100.65", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
    {"198.51.101.0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"203.0.113.6", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
    {"203.0.114.0", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"223.255.255.255", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {"224.0.0.0", 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1},
    {"239.255.255.255", 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1},
    {"240.0.0.0", 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {"255.255.255.254", 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0},
    {"255.255.255.255", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
};

TEST(NetAddrTest, Ipv4Classes) {
    for (const V4Class& c : V4_CLASSES) {
        // unwrap panics on text that does not parse, which ends the run, so each row must hold a
        // valid address.
        const Ipv4Addr a = Ipv4Addr::from_str(str::from_c_str(c.text)).unwrap();
        SCOPED_TRACE(c.text);
        EXPECT_EQ(a.is_unspecified(), c.unspecified);
        EXPECT_EQ(a.is_loopback(), c.loopback);
        EXPECT_EQ(a.is_private(), c.private_);
        EXPECT_EQ(a.is_link_local(), c.link_local);
        EXPECT_EQ(a.is_shared(), c.shared);
        EXPECT_EQ(a.is_ietf_protocol_assignment(), c.ietf);
        EXPECT_EQ(a.is_benchmarking(), c.benchmarking);
        EXPECT_EQ(a.is_reserved(), c.reserved);
        EXPECT_EQ(a.is_multicast(), c.multicast);
        EXPECT_EQ(a.is_broadcast(), c.broadcast);
        EXPECT_EQ(a.is_documentation(), c.documentation);
        EXPECT_EQ(a.is_global(), c.global);
        // The general type must give the same answers as the address it holds, for the predicates
        // both kinds share.
        const IpAddr ip = a;
        EXPECT_EQ(ip.is_unspecified(), c.unspecified);
        EXPECT_EQ(ip.is_loopback(), c.loopback);
        EXPECT_EQ(ip.is_multicast(), c.multicast);
        EXPECT_EQ(ip.is_documentation(), c.documentation);
        EXPECT_EQ(ip.is_global(), c.global);
        EXPECT_TRUE(ip.is_ipv4());
        EXPECT_FALSE(ip.is_ipv6());
    }
}

// Scope column: 0 none, else 1 + the scope's enumerator.
struct V6Class {
    const char* text;
    // link_local covers the wide range and link_local_strict a part of it, so a row may set the
    // first without the second, but not the reverse.
    bool unspecified, loopback, multicast, unique_local, link_local, link_local_strict, site_local, documentation,
        unicast_global, global;
    // Held as an int rather than an enumerator, so that a row can also say that there is no scope.
    int scope;
    const char* ipv4;         // to_ipv4, or empty
    const char* ipv4_mapped;  // to_ipv4_mapped, or empty
};

constexpr int NO_SCOPE = 0;
// Adding 1 keeps an enumerator with the value 0 distinct from NO_SCOPE.
constexpr int scope_of(Ipv6MulticastScope s) { return 1 + static_cast<int>(s); }

// fe80::1 is strictly link-local, while fe80:0:0:1:: is not because its fourth group is nonzero.
// Site-local addresses such as fec0::1 still count as global. For multicast the low four bits of
// the second byte give the scope, so ff0e::1 and fffe::1 share one although their flag bits
// differ; ff00, ff06 and ff0f have none. Among the multicast rows, just those with Global scope
// are global.
const V6Class V6_CLASSES[] = {
    // text               unsp loop mc  uloc llcl strict site doc ucglob glob scope ipv4 mapped
    {"::", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, NO_SCOPE, "0.0.0.0", ""},
    {"::1", 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, NO_SCOPE, "0.0.0.1", ""},
    {"::2", 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, NO_SCOPE, "0.0.0.2", ""},
    {"::1.2.3.4", 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, NO_SCOPE, "1.2.3.4", ""},
    {"::ffff:1.2.3.4", 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, NO_SCOPE, "1.2.3.4", "1.2.3.4"},
    {"::fffe:1.2.3.4", 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, NO_SCOPE, "", ""},
    {"::1:ffff:1.2.3.4", 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, NO_SCOPE, "", ""},
    {"1::", 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, NO_SCOPE, "", ""},
    {"2001:db8::1", 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, NO_SCOPE, "", ""},
    {"2001:db9::1", 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, NO_SCOPE, "", ""},
    {"fbff::1", 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, NO_SCOPE, "", ""},
    {"fc00::1", 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, NO_SCOPE, "", ""},
    {"fdff:ffff::", 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, NO_SCOPE, "", ""},
    {"fe7f::", 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, NO_SCOPE, "", ""},
    {"fe80::1", 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, NO_SCOPE, "", ""},
    {"fe80:0:0:1::", 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, NO_SCOPE, "", ""},
    {"febf::1", 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, NO_SCOPE, "", ""},
    {"fec0::1", 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, NO_SCOPE, "", ""},
    {"feff::1", 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, NO_SCOPE, "", ""},
    {"ff00::", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, NO_SCOPE, "", ""},
    {"ff01::1", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, scope_of(Ipv6MulticastScope::InterfaceLocal), "", ""},
    {"ff02::1", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, scope_of(Ipv6MulticastScope::LinkLocal), "", ""},
    {"ff03::1", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, scope_of(Ipv6MulticastScope::RealmLocal), "", ""},
    {"ff04::1", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, scope_of(Ipv6MulticastScope::AdminLocal), "", ""},
    {"ff05::1", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, scope_of(Ipv6MulticastScope::SiteLocal), "", ""},
    {"ff06::1", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, NO_SCOPE, "", ""},
    {"ff08::1", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, scope_of(Ipv6MulticastScope::OrganizationLocal), "", ""},
    {"ff0e::1", 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, scope_of(Ipv6MulticastScope::Global), "", ""},
    {"fffe::1", 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, scope_of(Ipv6MulticastScope::Global), "", ""},
    {"ff0f::1", 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, NO_SCOPE, "", ""},
};

TEST(NetAddrTest, Ipv6Classes) {
    for (const V6Class& c : V6_CLASSES) {
        const Ipv6Addr a = Ipv6Addr::from_str(str::from_c_str(c.text)).unwrap();
        SCOPED_TRACE(c.text);
        EXPECT_EQ(a.is_unspecified(), c.unspecified);
        EXPECT_EQ(a.is_loopback(), c.loopback);
        EXPECT_EQ(a.is_multicast(), c.multicast);
        EXPECT_EQ(a.is_unique_local(), c.unique_local);
        EXPECT_EQ(a.is_unicast_link_local(), c.link_local);
        EXPECT_EQ(a.is_unicast_link_local_strict(), c.link_local_strict);
        EXPECT_EQ(a.is_unicast_site_local(), c.site_local);
        EXPECT_EQ(a.is_documentation(), c.documentation);
        EXPECT_EQ(a.is_unicast_global(), c.unicast_global);
        EXPECT_EQ(a.is_global(), c.global);
        const Option<Ipv6MulticastScope> scope = a.multicast_scope();
        // value() is read only when a scope is present; otherwise NO_SCOPE takes its place, so one
        // comparison covers both outcomes.
        EXPECT_EQ(scope.is_some() ? scope_of(scope.value()) : NO_SCOPE, c.scope);
        const Option<Ipv4Addr> v4 = a.to_ipv4();
        EXPECT_EQ(v4.is_some() ? render<"{}">(v4.value()) : "", c.ipv4);
        const Option<Ipv4Addr> mapped = a.to_ipv4_mapped();
        EXPECT_EQ(mapped.is_some() ? render<"{}">(mapped.value()) : "", c.ipv4_mapped);
        const IpAddr ip = a;
        EXPECT_EQ(ip.is_unspecified(), c.unspecified);
        EXPECT_EQ(ip.is_loopback(), c.loopback);
        EXPECT_EQ(ip.is_multicast(), c.multicast);
        EXPECT_EQ(ip.is_documentation(), c.documentation);
        EXPECT_EQ(ip.is_global(), c.global);
        EXPECT_TRUE(ip.is_ipv6());
        EXPECT_FALSE(ip.is_ipv4());
    }
}

TEST(NetAddrTest, MulticastScopeDebug) {
    // Debug prints the bare enumerator name, without the type in front.
    EXPECT_EQ(render<"{:?}">(Ipv6MulticastScope::InterfaceLocal), "InterfaceLocal");
    EXPECT_EQ(render<"{:?}">(Ipv6MulticastScope::LinkLocal), "LinkLocal");
    EXPECT_EQ(render<"{:?}">(Ipv6MulticastScope::RealmLocal), "RealmLocal");
    EXPECT_EQ(render<"{:?}">(Ipv6MulticastScope::AdminLocal), "AdminLocal");
    EXPECT_EQ(render<"{:?}">(Ipv6MulticastScope::SiteLocal), "SiteLocal");
    EXPECT_EQ(render<"{:?}">(Ipv6MulticastScope::OrganizationLocal), "OrganizationLocal");
    EXPECT_EQ(render<"{:?}">(Ipv6MulticastScope::Global), "Global");
}

// One text through every parser: the Display of each success, or empty for
// a failure.
struct ParseCase {
    const char* text;
    const char* v4;
    const char* v6;
    // IpAddr accepts what either address parser accepts, so this column repeats whichever of v4
    // and v6 is filled; sock does the same for sock_v4 and sock_v6.
    const char* ip;
    const char* sock_v4;
    const char* sock_v6;
    const char* sock;
};

const ParseCase PARSE_CASES[] = {
    // text                       Ipv4Addr     Ipv6Addr     IpAddr       SocketAddrV4  SocketAddrV6  SocketAddr
    {"1.2.3.4", "1.2.3.4", "", "1.2.3.4", "", "", ""},
    {"001.002.003.004", "1.2.3.4", "", "1.2.3.4", "", "", ""},
    {"010.0.0.1", "10.0.0.1", "", "10.0.0.1", "", "", ""},
    {"0000000000000000255.0.0.0", "255.0.0.0", "", "255.0.0.0", "", "", ""},
    {"255.255.255.255", "255.255.255.255", "", "255.255.255.255", "", "", ""},
    {"1.2.3.256", "", "", "", "", "", ""},
    {"1.2.3", "", "", "", "", "", ""},
    {"1.2.3.4.5", "", "", "", "", "", ""},
    {"1.2.3.4 ", "", "", "", "", "", ""},
    {" 1.2.3.4", "", "", "", "", "", ""},
    {"1.2..3", "", "", "", "", "", ""},
    {"+1.2.3.4", "", "", "", "", "", ""},
    {"1.2.3.-4", "", "", "", "", "", ""},
    {"", "", "", "", "", "", ""},
    {"::", "", "::", "::", "", "", ""},
    {"::1", "", "::1", "::1", "", "", ""},
    {"1::", "", "1::", "1::", "", "", ""},
    {"::ffff:1.2.3.4", "", "::ffff:1.2.3.4", "::ffff:1.2.3.4", "", "", ""},
    {"::1.2.3.4", "", "::1.2.3.4", "::1.2.3.4", "", "", ""},
    {"1:2:3:4:5:6:7:8", "", "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8", "", "", ""},
    {"1:2:3:4:5:6:1.2.3.4", "", "1:2:3:4:5:6:102:304", "1:2:3:4:5:6:102:304", "", "", ""},
    {"1:2:3:4:5::1.2.3.4", "", "1:2:3:4:5:0:102:304", "1:2:3:4:5:0:102:304", "", "", ""},
    {"1:2:3:4:5:6::1.2.3.4", "", "", "", "", "", ""},
    {"1:2:3:4:5:6:7::", "", "1:2:3:4:5:6:7:0", "1:2:3:4:5:6:7:0", "", "", ""},
    {"::2:3:4:5:6:7:8", "", "0:2:3:4:5:6:7:8", "0:2:3:4:5:6:7:8", "", "", ""},
    // A head of seven leaves no room for a tail, IPv4 or not.
    {"1:2:3:4:5:6:7::1.2.3.4", "", "", "", "", "", ""},
    {"1:2:3:4:5:6:7::8", "", "", "", "", "", ""},
    {"1:2:3:4:5:6:7:8:9", "", "", "", "", "", ""},
    {"1:2:3:4:5:6:7:8::", "", "", "", "", "", ""},
    {"::1:2:3:4:5:6:7:8", "", "", "", "", "", ""},
    {"12345::", "", "", "", "", "", ""},
    {"0ffff::", "", "", "", "", "", ""},
    {"FfFf:0ABC::", "", "ffff:abc::", "ffff:abc::", "", "", ""},
    {"1.2.3.4::", "", "", "", "", "", ""},
    {"1.2.3.4:1:2:3:4:5:6", "", "", "", "", "", ""},
    {":::", "", "", "", "", "", ""},
    {"1:::2", "", "", "", "", "", ""},
    {"1::2::3", "", "", "", "", "", ""},
    {":1::", "", "", "", "", "", ""},
    {"1::2:", "", "", "", "", "", ""},
    {"::1.2.3", "", "", "", "", "", ""},
    {"::1.2.3.4.5", "", "", "", "", "", ""},
    {"::ffff:1.2.3.256", "", "", "", "", "", ""},
    {"::ffff:001.2.3.4", "", "::ffff:1.2.3.4", "::ffff:1.2.3.4", "", "", ""},
    {"g::", "", "", "", "", "", ""},
    {"1.2.3.4:80", "", "", "", "1.2.3.4:80", "", "1.2.3.4:80"},
    {"1.2.3.4:0080", "", "", "", "1.2.3.4:80", "", "1.2.3.4:80"},
    {"1.2.3.4:65535", "", "", "", "1.2.3.4:65535", "", "1.2.3.4:65535"},
    {"1.2.3.4:65536", "", "", "", "", "", ""},
    {"1.2.3.4:", "", "", "", "", "", ""},
    {"1.2.3.4:+80", "", "", "", "", "", ""},
    {"1.2.3.4:80 ", "", "", "", "", "", ""},
    {"[::1]:80", "", "", "", "", "[::1]:80", "[::1]:80"},
    {"[fe80::1%3]:8080", "", "", "", "", "[fe80::1%3]:8080", "[fe80::1%3]:8080"},
    {"[fe80::1%0]:8080", "", "", "", "", "[fe80::1]:8080", "[fe80::1]:8080"},
    {"[fe80::1%4294967295]:1", "", "", "", "", "[fe80::1%4294967295]:1", "[fe80::1%4294967295]:1"},
    {"[fe80::1%4294967296]:1", "", "", "", "", "", ""},
    {"[fe80::1%]:1", "", "", "", "", "", ""},
    {"[::ffff:1.2.3.4]:5", "", "", "", "", "[::ffff:1.2.3.4]:5", "[::ffff:1.2.3.4]:5"},
    {"[::1]", "", "", "", "", "", ""},
    {"[::1]:", "", "", "", "", "", ""},
    {"::1:80", "", "::0.1.0.128", "::0.1.0.128", "", "", ""},
    {"[1.2.3.4]:80", "", "", "", "", "", ""},
    {"[::1]:80:", "", "", "", "", "", ""},
};

// Takes any of the parsers' result types and turns it into text. value() is read only on success,
// and a failure becomes an empty string, which no printed address can be.
std::string shown_ok(const auto& r) { return r.is_ok() ? render<"{}">(r.value()) : std::string(); }

TEST(NetAddrTest, ParseEdgeCases) {
    for (const ParseCase& c : PARSE_CASES) {
        const str text = str::from_c_str(c.text);
        SCOPED_TRACE(c.text);
        // Each parser must consume the whole text, so a trailing space or a fifth octet is a
        // failure rather than an ignored rest.
        EXPECT_EQ(shown_ok(Ipv4Addr::from_str(text)), c.v4);
        EXPECT_EQ(shown_ok(Ipv6Addr::from_str(text)), c.v6);
        EXPECT_EQ(shown_ok(IpAddr::from_str(text)), c.ip);
        EXPECT_EQ(shown_ok(SocketAddrV4::from_str(text)), c.sock_v4);
        EXPECT_EQ(shown_ok(SocketAddrV6::from_str(text)), c.sock_v6);
        EXPECT_EQ(shown_ok(SocketAddr::from_str(text)), c.sock);
    }
}

TEST(NetAddrTest, ParseValues) {
    // Compared as a value because the printed form omits flowinfo; this shows that the parser
    // leaves it at 0 while setting scope id 3.
    EXPECT_EQ(SocketAddrV6::from_str("[fe80::1%3]:8080").unwrap(),
              SocketAddrV6(Ipv6Addr(0xfe80, 0, 0, 0, 0, 0, 0, 1), 8080, 0, 3));
    // Ties the parser to the conversion: a dotted tail after :: must give the same address as
    // to_ipv6_compatible.
    EXPECT_EQ(Ipv6Addr::from_str("::1.2.3.4").unwrap(), Ipv4Addr(1, 2, 3, 4).to_ipv6_compatible());
    // The dotted tail fills the last two groups, 1.2 as 0x102 and 3.4 as 0x304, after six groups
    // in hexadecimal.
    EXPECT_EQ(Ipv6Addr::from_str("1:2:3:4:5:6:1.2.3.4").unwrap(), Ipv6Addr(1, 2, 3, 4, 5, 6, 0x102, 0x304));
    EXPECT_EQ(IpAddr::from_str("1.2.3.4").unwrap(), Ipv4Addr(1, 2, 3, 4));
    // A 0 byte is text like any other: it ends nothing.
    const char with_nul[] = "1.2.3.4\0";
    // Length 8 takes in the written 0 byte, which then counts as unexpected trailing text. The
    // array has one more terminator after it, so the read stays inside.
    EXPECT_TRUE(Ipv4Addr::from_str(str::from_utf8_unchecked(with_nul, 8)).is_err());
    // The same bytes with length 7 stop before the 0 and parse, so the length alone sets the end.
    // This call also goes to the byte-level parser directly.
    EXPECT_TRUE(parser::parse_ipv4_addr(Slice<const u8>(reinterpret_cast<const u8*>(with_nul), 7)).is_ok());
}

TEST(NetAddrTest, ParseErrorTexts) {
    const AddrParseError e = Ipv4Addr::from_str("x").unwrap_err();
    EXPECT_EQ(render<"{}">(e), "invalid IP address syntax");
    // The message has 25 characters, so honouring the width would add five spaces. The address
    // types do pad, as the display cases show.
    EXPECT_EQ(render<"{:>30}">(e), "invalid IP address syntax");  // no padding
    EXPECT_EQ(render<"{:?}">(e), "AddrParseError(())");
    // The alternate form puts the field on its own line, indented by four spaces and followed by a
    // comma.
    EXPECT_EQ(render<"{:#?}">(e), "AddrParseError(\n    (),\n)");
    // The text is built from pointer and length, so the check does not depend on a terminating 0.
    EXPECT_EQ(std::string(description(e).data(), description(e).len()), "invalid IP address syntax");
    // The statement runs in a child process, since the panic ends it. The expected text is a
    // regular expression matched against the error output, hence the escaped parentheses. It
    // contains the Debug form of the error, not the Display message.
    EXPECT_DEATH((void)Ipv6Addr::from_str("::x").unwrap(),
                 "panicked at 'called `Result::unwrap\\(\\)` on an `Err` value: AddrParseError\\(\\(\\)\\)'");
}

TEST(NetAddrTest, DisplayForms) {
    struct Case {
        // The format string is a template argument, so it cannot be a field of a table row; each
        // row stores the finished text instead.
        std::string shown;
        std::string expected;
    };
    const Ipv4Addr v4(1, 2, 3, 4);
    // Prints as 22 characters, so a width of 24 below must add exactly two spaces.
    const Ipv6Addr v6 = Ipv6Addr::from_str("2001:db8::ff00:42:8329").unwrap();
    const SocketAddrV4 s4(v4, 80);
    const SocketAddrV6 s6(v6, 443, 0, 0);
    // flowinfo is nonzero on purpose: it must not appear in the text, whereas scope id 3 shows as
    // %3.
    const SocketAddrV6 s6_scope(Ipv6Addr(0xfe80, 0, 0, 0, 0, 0, 0, 1), 8080, 0xabc, 3);
    // The longest text there is: 39 characters of address, 10 of scope id, 5 of port and 4 of
    // punctuation make 58. Width 59 therefore adds one space, which shows that padding still works
    // at full length.
    const SocketAddrV6 longest(Ipv6Addr(0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff), 65535,
                               0xffffffff, 0xffffffff);
    const Case cases[] = {
        {render<"{}">(Ipv6Addr(1, 0, 0, 2, 0, 0, 0, 3)), "1:0:0:2::3"},
        {render<"{}">(Ipv6Addr(1, 0, 0, 2, 0, 0, 3, 4)), "1::2:0:0:3:4"},
        {render<"{}">(Ipv6Addr(1, 2, 3, 4, 5, 6, 0, 8)), "1:2:3:4:5:6:0:8"},
        {render<"{}">(Ipv6Addr(0, 1, 0, 1, 0, 1, 0, 1)), "0:1:0:1:0:1:0:1"},
        {render<"{}">(Ipv6Addr(0, 0, 1, 0, 0, 0, 0, 0)), "0:0:1::"},
        {render<"{}">(Ipv6Addr(0, 0, 0, 0, 0, 0, 0, 2)), "::0.0.0.2"},
        {render<"{}">(Ipv6Addr(0, 0, 0, 0, 0, 0xffff, 0, 0)), "::ffff:0.0.0.0"},
        {render<"{}">(Ipv6Addr(0, 0, 0, 0, 0, 0xffff, 0xc0a8, 0x0101)), "::ffff:192.168.1.1"},
        {render<"{}">(Ipv6Addr(0, 0, 0, 0, 1, 0xffff, 0xc0a8, 0x0101)), "::1:ffff:c0a8:101"},
        {render<"{}">(Ipv6Addr(0xABCD, 0, 0, 0, 0, 0, 0, 0)), "abcd::"},
        {render<"{}">(v4), "1.2.3.4"},
        {render<"{:?}">(v4), "1.2.3.4"},
        {render<"{:>10}">(v4), "   1.2.3.4"},
        {render<"{:<10}|">(v4), "1.2.3.4   |"},
        {render<"{:^11}">(v4), "  1.2.3.4  "},
        {render<"{:*^12}">(v4), "**1.2.3.4***"},
        {render<"{:.3}">(v4), "1.2"},
        {render<"{:>6.3}">(v4), "   1.2"},
        {render<"{:5}">(v4), "1.2.3.4"},
        {render<"{:>20}">(Ipv4Addr::BROADCAST), "     255.255.255.255"},
        {render<"{:?}">(v6), "2001:db8::ff00:42:8329"},
        {render<"{:>24}">(v6), "  2001:db8::ff00:42:8329"},
        {render<"{:.9}">(v6), "2001:db8:"},
        {render<"{:-<41}">(longest.ip()), "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff--"},
        {render<"{:>16}">(IpAddr(Ipv6Addr::LOCALHOST)), "             ::1"},
        {render<"{:?}">(IpAddr(v4)), "1.2.3.4"},
        {render<"{}">(s4), "1.2.3.4:80"},
        {render<"{:?}">(s4), "1.2.3.4:80"},
        {render<"{:>12}">(s4), "  1.2.3.4:80"},
        {render<"{:.7}">(s4), "1.2.3.4"},
        {render<"{:^23}">(SocketAddrV4(Ipv4Addr::BROADCAST, 65535)), " 255.255.255.255:65535 "},
        {render<"{}">(s6), "[2001:db8::ff00:42:8329]:443"},
        {render<"{}">(s6_scope), "[fe80::1%3]:8080"},
        {render<"{:?}">(s6_scope), "[fe80::1%3]:8080"},
        {render<"{:>18}">(s6_scope), "  [fe80::1%3]:8080"},
        {render<"{:.10}">(s6_scope), "[fe80::1%3"},
        {render<"{}">(longest), "[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff%4294967295]:65535"},
        {render<"{:>59}">(longest), " [ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff%4294967295]:65535"},
        {render<"{:>60}">(SocketAddr(s6_scope)), std::string(44, ' ') + "[fe80::1%3]:8080"},
        {render<"{:?}">(SocketAddr(s4)), "1.2.3.4:80"},
        {render<"{:#?}">(SocketAddr(s4)), "1.2.3.4:80"},
        {render<"{:012}">(s4), "1.2.3.4:80  "},  // the 0 flag is for numbers
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all wrong forms; the
    // expected text in the message identifies the row.
    for (const Case& c : cases) EXPECT_EQ(c.shown, c.expected);
}

}  // namespace
}  // namespace quon::net
