// Socket addresses: an IP address with a port, as `SocketAddrV4`,
// `SocketAddrV6` and the choice of the two, `SocketAddr`.
//
// Each kind holds the host's socket record itself (see raw.hpp), so a socket
// call takes it in place: the port in network order, IPv6 flowinfo and
// scope id as given. A record received from the system is kept whole.
//
// Equality and order:
//   - SocketAddrV4: equal when address and port are; ordered by address,
//     then port;
//   - SocketAddrV6: equal when address, port, flowinfo and scope id are;
//     ordered by address, then port only. Two values that differ only in
//     flowinfo or scope id are therefore unequal yet equivalent, which is
//     what `std::weak_ordering` states;
//   - SocketAddr: every V4 before every V6, then as the contained kind.
//
// Text forms (Display and Debug alike): "a.b.c.d:port", "[ip]:port", or
// "[ip%scope]:port" when the scope id is not 0; flowinfo is never shown.
// With width or precision the text is rendered into a fixed stack buffer
// (21 bytes for V4, 58 for V6, the longest texts) and handed to
// `Formatter::pad`, so the padding applies to the whole text.
#pragma once

#include <bit>
#include <compare>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/result/result.hpp"
#include "base/str/str.hpp"
#include "hosted/net/addr_parse_error.hpp"
#include "hosted/net/ip.hpp"
#include "hosted/net/raw.hpp"

namespace quon::net {

namespace detail {
// Host order to network order and back (the same swap).
constexpr u16 swap_network16(u16 v) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap16(v);
    return v;
}
}  // namespace detail

class SocketAddrV4 {
public:
    constexpr SocketAddrV4(Ipv4Addr ip, u16 port)
        : inner_{raw::FAMILY_INET, detail::swap_network16(port), {}, {}} {
        set_ip(ip);
    }
    static constexpr SocketAddrV4 new_(Ipv4Addr ip, u16 port) { return SocketAddrV4(ip, port); }
    // The record as the system gave it, copied whole.
    static constexpr SocketAddrV4 from(const raw::SockaddrIn& record) { return SocketAddrV4(record); }

    constexpr Ipv4Addr ip() const {
        return Ipv4Addr(inner_.sin_addr[0], inner_.sin_addr[1], inner_.sin_addr[2], inner_.sin_addr[3]);
    }
    constexpr void set_ip(Ipv4Addr ip) {
        const std::array<u8, 4> o = ip.octets();
        for (usize i = 0; i < 4; ++i) inner_.sin_addr[i] = o[i];
    }
    constexpr u16 port() const { return detail::swap_network16(inner_.sin_port); }
    constexpr void set_port(u16 port) { inner_.sin_port = detail::swap_network16(port); }

    // The record, for the socket calls.
    constexpr const raw::SockaddrIn& as_raw() const { return inner_; }

    // An IPv4 address, ':', a 16-bit decimal port.
    static Result<SocketAddrV4, AddrParseError> from_str(str text);

    friend constexpr bool operator==(const SocketAddrV4& a, const SocketAddrV4& b) {
        return a.inner_.sin_port == b.inner_.sin_port && a.ip() == b.ip();
    }
    friend constexpr std::strong_ordering operator<=>(const SocketAddrV4& a, const SocketAddrV4& b) {
        if (const std::strong_ordering c = a.ip() <=> b.ip(); c != 0) return c;
        return a.port() <=> b.port();
    }

private:
    constexpr explicit SocketAddrV4(const raw::SockaddrIn& record) : inner_(record) {}

    raw::SockaddrIn inner_;
};

class SocketAddrV6 {
public:
    constexpr SocketAddrV6(Ipv6Addr ip, u16 port, u32 flowinfo, u32 scope_id)
        : inner_{raw::FAMILY_INET6, detail::swap_network16(port), flowinfo, {}, scope_id} {
        set_ip(ip);
    }
    static constexpr SocketAddrV6 new_(Ipv6Addr ip, u16 port, u32 flowinfo, u32 scope_id) {
        return SocketAddrV6(ip, port, flowinfo, scope_id);
    }
    // The record as the system gave it, copied whole.
    static constexpr SocketAddrV6 from(const raw::SockaddrIn6& record) { return SocketAddrV6(record); }

    constexpr Ipv6Addr ip() const {
        std::array<u8, 16> o{};
        for (usize i = 0; i < 16; ++i) o[i] = inner_.sin6_addr[i];
        return Ipv6Addr::from(o);
    }
    constexpr void set_ip(Ipv6Addr ip) {
        const std::array<u8, 16> o = ip.octets();
        for (usize i = 0; i < 16; ++i) inner_.sin6_addr[i] = o[i];
    }
    constexpr u16 port() const { return detail::swap_network16(inner_.sin6_port); }
    constexpr void set_port(u16 port) { inner_.sin6_port = detail::swap_network16(port); }
    constexpr u32 flowinfo() const { return inner_.sin6_flowinfo; }
    constexpr void set_flowinfo(u32 flowinfo) { inner_.sin6_flowinfo = flowinfo; }
    constexpr u32 scope_id() const { return inner_.sin6_scope_id; }
    constexpr void set_scope_id(u32 scope_id) { inner_.sin6_scope_id = scope_id; }

    // The record, for the socket calls.
    constexpr const raw::SockaddrIn6& as_raw() const { return inner_; }

    // '[', an IPv6 address, optionally '%' and a 32-bit decimal scope id,
    // ']', ':', a 16-bit decimal port. Flowinfo is 0.
    static Result<SocketAddrV6, AddrParseError> from_str(str text);

    friend constexpr bool operator==(const SocketAddrV6& a, const SocketAddrV6& b) {
        return a.inner_.sin6_port == b.inner_.sin6_port && a.inner_.sin6_flowinfo == b.inner_.sin6_flowinfo &&
               a.inner_.sin6_scope_id == b.inner_.sin6_scope_id && a.ip() == b.ip();
    }
    // Address, then port; flowinfo and scope id take no part.
    friend constexpr std::weak_ordering operator<=>(const SocketAddrV6& a, const SocketAddrV6& b) {
        if (const std::strong_ordering c = a.ip() <=> b.ip(); c != 0) return c;
        return a.port() <=> b.port();
    }

private:
    constexpr explicit SocketAddrV6(const raw::SockaddrIn6& record) : inner_(record) {}

    raw::SockaddrIn6 inner_;
};

// A V4 or a V6 socket address.
class SocketAddr {
public:
    enum class Kind : u8 { V4, V6 };

    constexpr SocketAddr(SocketAddrV4 a) : v4_(a), kind_(Kind::V4) {}  // NOLINT: implicit, as every address is one
    constexpr SocketAddr(SocketAddrV6 a) : v6_(a), kind_(Kind::V6) {}  // NOLINT: implicit, as every address is one
    // A V6 address gets flowinfo 0 and scope id 0.
    constexpr SocketAddr(IpAddr ip, u16 port) : SocketAddr(make(ip, port)) {}
    static constexpr SocketAddr new_(IpAddr ip, u16 port) { return SocketAddr(ip, port); }

    constexpr Kind kind() const { return kind_; }
    constexpr bool is_ipv4() const { return kind_ == Kind::V4; }
    constexpr bool is_ipv6() const { return kind_ == Kind::V6; }
    // The contained address; the kind must match.
    constexpr const SocketAddrV4& as_v4() const { return v4_; }
    constexpr const SocketAddrV6& as_v6() const { return v6_; }
    constexpr SocketAddrV4& as_v4() { return v4_; }
    constexpr SocketAddrV6& as_v6() { return v6_; }

    constexpr IpAddr ip() const { return is_ipv4() ? IpAddr(v4_.ip()) : IpAddr(v6_.ip()); }
    // Same family: the address is replaced. Other family: the value becomes
    // the other kind with the same port (and flowinfo and scope id 0).
    constexpr void set_ip(IpAddr ip) {
        if (is_ipv4() && ip.is_ipv4()) {
            v4_.set_ip(ip.as_v4());
        } else if (is_ipv6() && ip.is_ipv6()) {
            v6_.set_ip(ip.as_v6());
        } else {
            *this = SocketAddr(ip, port());
        }
    }
    constexpr u16 port() const { return is_ipv4() ? v4_.port() : v6_.port(); }
    constexpr void set_port(u16 port) {
        if (is_ipv4())
            v4_.set_port(port);
        else
            v6_.set_port(port);
    }

    // The contained record and its length (16 or 28), for the socket calls.
    raw::SockaddrRef as_raw() const {
        if (is_ipv4()) return {&v4_.as_raw(), sizeof(raw::SockaddrIn)};
        return {&v6_.as_raw(), sizeof(raw::SockaddrIn6)};
    }

    // A `SocketAddrV4` text, else a `SocketAddrV6` text.
    static Result<SocketAddr, AddrParseError> from_str(str text);

    friend constexpr bool operator==(const SocketAddr& a, const SocketAddr& b) {
        if (a.kind_ != b.kind_) return false;
        return a.is_ipv4() ? a.v4_ == b.v4_ : a.v6_ == b.v6_;
    }
    // Every V4 before every V6.
    friend constexpr std::weak_ordering operator<=>(const SocketAddr& a, const SocketAddr& b) {
        if (a.kind_ != b.kind_) return a.kind_ <=> b.kind_;
        if (a.is_ipv4()) return a.v4_ <=> b.v4_;
        return a.v6_ <=> b.v6_;
    }

private:
    static constexpr SocketAddr make(IpAddr ip, u16 port) {
        if (ip.is_ipv4()) return SocketAddrV4(ip.as_v4(), port);
        return SocketAddrV6(ip.as_v6(), port, 0, 0);
    }

    union {
        SocketAddrV4 v4_;
        SocketAddrV6 v6_;
    };
    Kind kind_;
};

}  // namespace quon::net

namespace quon::fmt {

template <>
struct Impl<net::SocketAddrV4, Display> {
    static Result fmt(const net::SocketAddrV4& a, Formatter& f);
};
template <>
struct Impl<net::SocketAddrV4, Debug> {
    static Result fmt(const net::SocketAddrV4& a, Formatter& f) { return Impl<net::SocketAddrV4, Display>::fmt(a, f); }
};
template <>
struct Impl<net::SocketAddrV6, Display> {
    static Result fmt(const net::SocketAddrV6& a, Formatter& f);
};
template <>
struct Impl<net::SocketAddrV6, Debug> {
    static Result fmt(const net::SocketAddrV6& a, Formatter& f) { return Impl<net::SocketAddrV6, Display>::fmt(a, f); }
};
// The contained address's form.
template <>
struct Impl<net::SocketAddr, Display> {
    static Result fmt(const net::SocketAddr& a, Formatter& f) {
        return a.is_ipv4() ? Impl<net::SocketAddrV4, Display>::fmt(a.as_v4(), f)
                           : Impl<net::SocketAddrV6, Display>::fmt(a.as_v6(), f);
    }
};
template <>
struct Impl<net::SocketAddr, Debug> {
    static Result fmt(const net::SocketAddr& a, Formatter& f) { return Impl<net::SocketAddr, Display>::fmt(a, f); }
};

}  // namespace quon::fmt
