// IP addresses: `Ipv4Addr`, `Ipv6Addr` and the choice of the two, `IpAddr`,
// with their classifications and text forms.
//
// Both address types hold their bytes in network order, first byte first,
// with the size and alignment of the host's `in_addr` and `in6_addr`, so a
// socket record can carry them as they are. They compare by those bytes,
// which is numeric order. An `IpAddr` orders every V4 value before every V6
// value, and compares with a bare `Ipv4Addr` or `Ipv6Addr` the same way.
//
// Text forms (Display and Debug alike; nothing allocates):
//   - IPv4: the four octets in decimal joined by '.';
//   - IPv6: "::" for the unspecified address, "::1" for loopback; an address
//     whose first five groups are 0 and whose sixth is 0 or 0xffff prints as
//     "::" or "::ffff:" followed by its last four bytes as IPv4 text;
//     otherwise the groups in lower-case hex without leading zeros, with the
//     longest run of at least two zero groups (the first of equal runs)
//     written "::".
//   The C library's inet_ntop prints the IPv4-compatible addresses ::a.b.c.d
//   whose first seven groups are zero (other than :: and ::1) as "::x", e.g.
//   ::2 as "::2" where this prints "::0.0.0.2"; every other address prints the
//   same in both.
// Without width or precision the text goes to the sink in one write;
// otherwise it is rendered into a fixed stack buffer (15 bytes for IPv4, 39
// for IPv6, the longest texts) and handed to `Formatter::pad`.
//
// Parsing (`from_str`) is in parser.cpp; see parser.hpp for the grammar.
#pragma once

#include <array>
#include <bit>
#include <compare>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"
#include "base/str/str.hpp"
#include "hosted/net/addr_parse_error.hpp"

namespace quon::net {

namespace detail {
constexpr u16 be16(u8 hi, u8 lo) { return static_cast<u16>((hi << 8) | lo); }
}  // namespace detail

// The scope field of a multicast IPv6 address (its fourth hex digit).
enum class Ipv6MulticastScope : u8 {
    InterfaceLocal,
    LinkLocal,
    RealmLocal,
    AdminLocal,
    SiteLocal,
    OrganizationLocal,
    Global,
};

class Ipv6Addr;

class Ipv4Addr {
public:
    // a.b.c.d
    constexpr Ipv4Addr(u8 a, u8 b, u8 c, u8 d) : octets_{a, b, c, d} {}
    static constexpr Ipv4Addr new_(u8 a, u8 b, u8 c, u8 d) { return Ipv4Addr(a, b, c, d); }
    // From the four bytes in network order.
    static constexpr Ipv4Addr from(std::array<u8, 4> o) { return Ipv4Addr(o[0], o[1], o[2], o[3]); }
    // From the big-endian number: a.b.c.d is a·2^24 + b·2^16 + c·2^8 + d.
    static constexpr Ipv4Addr from(u32 bits) {
        return Ipv4Addr(static_cast<u8>(bits >> 24), static_cast<u8>(bits >> 16), static_cast<u8>(bits >> 8),
                        static_cast<u8>(bits));
    }

    static const Ipv4Addr LOCALHOST;    // 127.0.0.1
    static const Ipv4Addr UNSPECIFIED;  // 0.0.0.0
    static const Ipv4Addr BROADCAST;    // 255.255.255.255

    constexpr std::array<u8, 4> octets() const { return {octets_[0], octets_[1], octets_[2], octets_[3]}; }
    constexpr u32 to_u32() const {
        return (u32{octets_[0]} << 24) | (u32{octets_[1]} << 16) | (u32{octets_[2]} << 8) | u32{octets_[3]};
    }

    // Classification (first octet a, second b, third c).
    constexpr bool is_unspecified() const { return to_u32() == 0; }
    constexpr bool is_loopback() const { return octets_[0] == 127; }
    // 10/8, 172.16/12, 192.168/16.
    constexpr bool is_private() const {
        return octets_[0] == 10 || (octets_[0] == 172 && (octets_[1] & 0xf0) == 16) ||
               (octets_[0] == 192 && octets_[1] == 168);
    }
    constexpr bool is_link_local() const { return octets_[0] == 169 && octets_[1] == 254; }
    // 100.64/10.
    constexpr bool is_shared() const { return octets_[0] == 100 && (octets_[1] & 0xc0) == 64; }
    // 192.0.0/24.
    constexpr bool is_ietf_protocol_assignment() const {
        return octets_[0] == 192 && octets_[1] == 0 && octets_[2] == 0;
    }
    // 198.18/15.
    constexpr bool is_benchmarking() const { return octets_[0] == 198 && (octets_[1] & 0xfe) == 18; }
    // 240/4 except the broadcast address.
    constexpr bool is_reserved() const { return (octets_[0] & 0xf0) == 240 && !is_broadcast(); }
    // 224/4.
    constexpr bool is_multicast() const { return (octets_[0] & 0xf0) == 224; }
    constexpr bool is_broadcast() const { return to_u32() == 0xffffffff; }
    // 192.0.2/24, 198.51.100/24, 203.0.113/24.
    constexpr bool is_documentation() const {
        const u32 net = to_u32() >> 8;
        return net == 0xc00002 || net == 0xc63364 || net == 0xcb0071;
    }
    // 192.0.0.9 and 192.0.0.10; otherwise none of the special classes above
    // (multicast is not one of them) and a first octet other than 0.
    constexpr bool is_global() const {
        const u32 bits = to_u32();
        if (bits == 0xc0000009 || bits == 0xc000000a) return true;
        return !is_private() && !is_loopback() && !is_link_local() && !is_broadcast() && !is_documentation() &&
               !is_shared() && !is_ietf_protocol_assignment() && !is_reserved() && !is_benchmarking() &&
               octets_[0] != 0;
    }

    // ::a.b.c.d
    constexpr Ipv6Addr to_ipv6_compatible() const;
    // ::ffff:a.b.c.d
    constexpr Ipv6Addr to_ipv6_mapped() const;

    // Four decimal octets 0-255 separated by '.', nothing else.
    static Result<Ipv4Addr, AddrParseError> from_str(str text);

    friend constexpr bool operator==(const Ipv4Addr& a, const Ipv4Addr& b) { return a.to_u32() == b.to_u32(); }
    friend constexpr std::strong_ordering operator<=>(const Ipv4Addr& a, const Ipv4Addr& b) {
        return a.to_u32() <=> b.to_u32();
    }

private:
    // in_addr: network order.
    alignas(4) u8 octets_[4];
};

inline constexpr Ipv4Addr Ipv4Addr::LOCALHOST{127, 0, 0, 1};
inline constexpr Ipv4Addr Ipv4Addr::UNSPECIFIED{0, 0, 0, 0};
inline constexpr Ipv4Addr Ipv4Addr::BROADCAST{255, 255, 255, 255};

class Ipv6Addr {
public:
    // The eight groups a:b:c:d:e:f:g:h, each stored big-endian.
    constexpr Ipv6Addr(u16 a, u16 b, u16 c, u16 d, u16 e, u16 f, u16 g, u16 h)
        : octets_{hi(a), lo(a), hi(b), lo(b), hi(c), lo(c), hi(d), lo(d),
                  hi(e), lo(e), hi(f), lo(f), hi(g), lo(g), hi(h), lo(h)} {}
    static constexpr Ipv6Addr new_(u16 a, u16 b, u16 c, u16 d, u16 e, u16 f, u16 g, u16 h) {
        return Ipv6Addr(a, b, c, d, e, f, g, h);
    }
    // From the sixteen bytes in network order.
    static constexpr Ipv6Addr from(std::array<u8, 16> o) {
        Ipv6Addr r(0, 0, 0, 0, 0, 0, 0, 0);
        for (usize i = 0; i < 16; ++i) r.octets_[i] = o[i];
        return r;
    }
    // From the eight groups.
    static constexpr Ipv6Addr from(std::array<u16, 8> s) { return Ipv6Addr(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]); }
    // From the big-endian 128-bit number.
    static constexpr Ipv6Addr from(u128 bits) {
        Ipv6Addr r(0, 0, 0, 0, 0, 0, 0, 0);
        for (usize i = 0; i < 16; ++i) r.octets_[i] = static_cast<u8>(bits >> (8 * (15 - i)));
        return r;
    }

    static const Ipv6Addr LOCALHOST;    // ::1
    static const Ipv6Addr UNSPECIFIED;  // ::

    constexpr std::array<u8, 16> octets() const {
        std::array<u8, 16> o{};
        for (usize i = 0; i < 16; ++i) o[i] = octets_[i];
        return o;
    }
    // The groups, read big-endian.
    constexpr std::array<u16, 8> segments() const {
        std::array<u16, 8> s{};
        for (usize i = 0; i < 8; ++i) s[i] = segment(i);
        return s;
    }
    constexpr u16 segment(usize i) const { return detail::be16(octets_[2 * i], octets_[2 * i + 1]); }
    constexpr u128 to_u128() const {
        u128 r = 0;
        for (usize i = 0; i < 16; ++i) r = (r << 8) | octets_[i];
        return r;
    }

    // Classification (groups s0 ... s7).
    constexpr bool is_unspecified() const { return to_u128() == 0; }
    constexpr bool is_loopback() const { return to_u128() == 1; }
    // ff00::/8.
    constexpr bool is_multicast() const { return octets_[0] == 0xff; }
    // fc00::/7.
    constexpr bool is_unique_local() const { return (segment(0) & 0xfe00) == 0xfc00; }
    // fe80::/10.
    constexpr bool is_unicast_link_local() const { return (segment(0) & 0xffc0) == 0xfe80; }
    // fe80::/64.
    constexpr bool is_unicast_link_local_strict() const {
        return segment(0) == 0xfe80 && segment(1) == 0 && segment(2) == 0 && segment(3) == 0;
    }
    // fec0::/10.
    constexpr bool is_unicast_site_local() const { return (segment(0) & 0xffc0) == 0xfec0; }
    // 2001:db8::/32.
    constexpr bool is_documentation() const { return segment(0) == 0x2001 && segment(1) == 0x0db8; }
    constexpr bool is_unicast_global() const {
        return !is_multicast() && !is_loopback() && !is_unicast_link_local() && !is_unique_local() &&
               !is_unspecified() && !is_documentation();
    }
    // The scope of a multicast address, when it is one of the named values.
    constexpr Option<Ipv6MulticastScope> multicast_scope() const {
        if (!is_multicast()) return None;
        switch (segment(0) & 0xf) {
            case 1: return Some(Ipv6MulticastScope::InterfaceLocal);
            case 2: return Some(Ipv6MulticastScope::LinkLocal);
            case 3: return Some(Ipv6MulticastScope::RealmLocal);
            case 4: return Some(Ipv6MulticastScope::AdminLocal);
            case 5: return Some(Ipv6MulticastScope::SiteLocal);
            case 8: return Some(Ipv6MulticastScope::OrganizationLocal);
            case 14: return Some(Ipv6MulticastScope::Global);
            default: return None;
        }
    }
    // Multicast: of global scope; otherwise `is_unicast_global`.
    constexpr bool is_global() const {
        if (is_multicast()) {
            const Option<Ipv6MulticastScope> scope = multicast_scope();
            return scope.is_some() && scope.value() == Ipv6MulticastScope::Global;
        }
        return is_unicast_global();
    }

    // The last four bytes, when the first five groups are 0 and the sixth is
    // 0 or 0xffff (the compatible and the mapped forms; :: and ::1 included).
    constexpr Option<Ipv4Addr> to_ipv4() const {
        for (usize i = 0; i < 10; ++i)
            if (octets_[i] != 0) return None;
        if (segment(5) != 0 && segment(5) != 0xffff) return None;
        return Some(Ipv4Addr(octets_[12], octets_[13], octets_[14], octets_[15]));
    }
    // The last four bytes of ::ffff:a.b.c.d only.
    constexpr Option<Ipv4Addr> to_ipv4_mapped() const {
        for (usize i = 0; i < 10; ++i)
            if (octets_[i] != 0) return None;
        if (segment(5) != 0xffff) return None;
        return Some(Ipv4Addr(octets_[12], octets_[13], octets_[14], octets_[15]));
    }

    // Up to eight groups of 1-4 hex digits separated by ':', one "::" for a
    // run of zero groups, an IPv4 address for the last two groups.
    static Result<Ipv6Addr, AddrParseError> from_str(str text);

    friend constexpr bool operator==(const Ipv6Addr& a, const Ipv6Addr& b) {
        for (usize i = 0; i < 16; ++i)
            if (a.octets_[i] != b.octets_[i]) return false;
        return true;
    }
    friend constexpr std::strong_ordering operator<=>(const Ipv6Addr& a, const Ipv6Addr& b) {
        for (usize i = 0; i < 16; ++i)
            if (a.octets_[i] != b.octets_[i]) return a.octets_[i] <=> b.octets_[i];
        return std::strong_ordering::equal;
    }

private:
    static constexpr u8 hi(u16 g) { return static_cast<u8>(g >> 8); }
    static constexpr u8 lo(u16 g) { return static_cast<u8>(g); }

    // in6_addr: network order.
    alignas(4) u8 octets_[16];
};

inline constexpr Ipv6Addr Ipv6Addr::LOCALHOST{0, 0, 0, 0, 0, 0, 0, 1};
inline constexpr Ipv6Addr Ipv6Addr::UNSPECIFIED{0, 0, 0, 0, 0, 0, 0, 0};

constexpr Ipv6Addr Ipv4Addr::to_ipv6_compatible() const {
    return Ipv6Addr(0, 0, 0, 0, 0, 0, detail::be16(octets_[0], octets_[1]), detail::be16(octets_[2], octets_[3]));
}
constexpr Ipv6Addr Ipv4Addr::to_ipv6_mapped() const {
    return Ipv6Addr(0, 0, 0, 0, 0, 0xffff, detail::be16(octets_[0], octets_[1]),
                    detail::be16(octets_[2], octets_[3]));
}

// An IPv4 or an IPv6 address.
class IpAddr {
public:
    enum class Kind : u8 { V4, V6 };

    constexpr IpAddr(Ipv4Addr a) : v4_(a), kind_(Kind::V4) {}  // NOLINT: implicit, as every address is one
    constexpr IpAddr(Ipv6Addr a) : v6_(a), kind_(Kind::V6) {}  // NOLINT: implicit, as every address is one
    static constexpr IpAddr from(std::array<u8, 4> o) { return Ipv4Addr::from(o); }
    static constexpr IpAddr from(std::array<u8, 16> o) { return Ipv6Addr::from(o); }
    static constexpr IpAddr from(std::array<u16, 8> s) { return Ipv6Addr::from(s); }

    constexpr Kind kind() const { return kind_; }
    constexpr bool is_ipv4() const { return kind_ == Kind::V4; }
    constexpr bool is_ipv6() const { return kind_ == Kind::V6; }
    // The contained address; the kind must match.
    constexpr const Ipv4Addr& as_v4() const { return v4_; }
    constexpr const Ipv6Addr& as_v6() const { return v6_; }

    // Each asks the contained address.
    constexpr bool is_unspecified() const { return is_ipv4() ? v4_.is_unspecified() : v6_.is_unspecified(); }
    constexpr bool is_loopback() const { return is_ipv4() ? v4_.is_loopback() : v6_.is_loopback(); }
    constexpr bool is_global() const { return is_ipv4() ? v4_.is_global() : v6_.is_global(); }
    constexpr bool is_multicast() const { return is_ipv4() ? v4_.is_multicast() : v6_.is_multicast(); }
    constexpr bool is_documentation() const { return is_ipv4() ? v4_.is_documentation() : v6_.is_documentation(); }

    // An IPv4 address if the text is one, else an IPv6 address.
    static Result<IpAddr, AddrParseError> from_str(str text);

    friend constexpr bool operator==(const IpAddr& a, const IpAddr& b) {
        if (a.kind_ != b.kind_) return false;
        return a.is_ipv4() ? a.v4_ == b.v4_ : a.v6_ == b.v6_;
    }
    // Every V4 before every V6.
    friend constexpr std::strong_ordering operator<=>(const IpAddr& a, const IpAddr& b) {
        if (a.kind_ != b.kind_) return a.kind_ <=> b.kind_;
        return a.is_ipv4() ? a.v4_ <=> b.v4_ : a.v6_ <=> b.v6_;
    }
    friend constexpr bool operator==(const IpAddr& a, const Ipv4Addr& b) { return a.is_ipv4() && a.v4_ == b; }
    friend constexpr bool operator==(const IpAddr& a, const Ipv6Addr& b) { return a.is_ipv6() && a.v6_ == b; }
    // A V6 value is greater than any Ipv4Addr, a V4 value less than any Ipv6Addr.
    friend constexpr std::strong_ordering operator<=>(const IpAddr& a, const Ipv4Addr& b) {
        return a.is_ipv4() ? a.v4_ <=> b : std::strong_ordering::greater;
    }
    friend constexpr std::strong_ordering operator<=>(const IpAddr& a, const Ipv6Addr& b) {
        return a.is_ipv6() ? a.v6_ <=> b : std::strong_ordering::less;
    }

private:
    union {
        Ipv4Addr v4_;
        Ipv6Addr v6_;
    };
    Kind kind_;
};

}  // namespace quon::net

namespace quon::fmt {

template <>
struct Impl<net::Ipv4Addr, Display> {
    static Result fmt(const net::Ipv4Addr& a, Formatter& f);
};
template <>
struct Impl<net::Ipv4Addr, Debug> {
    static Result fmt(const net::Ipv4Addr& a, Formatter& f) { return Impl<net::Ipv4Addr, Display>::fmt(a, f); }
};
template <>
struct Impl<net::Ipv6Addr, Display> {
    static Result fmt(const net::Ipv6Addr& a, Formatter& f);
};
template <>
struct Impl<net::Ipv6Addr, Debug> {
    static Result fmt(const net::Ipv6Addr& a, Formatter& f) { return Impl<net::Ipv6Addr, Display>::fmt(a, f); }
};
// The contained address's form.
template <>
struct Impl<net::IpAddr, Display> {
    static Result fmt(const net::IpAddr& a, Formatter& f) {
        return a.is_ipv4() ? Impl<net::Ipv4Addr, Display>::fmt(a.as_v4(), f)
                           : Impl<net::Ipv6Addr, Display>::fmt(a.as_v6(), f);
    }
};
template <>
struct Impl<net::IpAddr, Debug> {
    static Result fmt(const net::IpAddr& a, Formatter& f) { return Impl<net::IpAddr, Display>::fmt(a, f); }
};
// The variant name.
template <>
struct Impl<net::Ipv6MulticastScope, Debug> {
    static Result fmt(const net::Ipv6MulticastScope& s, Formatter& f);
};

}  // namespace quon::fmt
