#include "hosted/net/parser.hpp"

#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"

namespace quon::net {
namespace {

// A cursor over the input. Every `read_*` either succeeds and advances past
// what it read, or fails and leaves the cursor where it was.
class Parser {
public:
    Parser(const u8* begin, const u8* end) : pos_(begin), end_(end) {}

    bool at_end() const { return pos_ == end_; }

    bool read_given(u8 c) {
        if (pos_ != end_ && *pos_ == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Decimal digits, at least one, no limit on their count; fails when the
    // value exceeds `max` (the target width's maximum).
    bool read_decimal(u32 max, u32& out) {
        const u8* p = pos_;
        u64 acc = 0;
        while (p != end_) {
            const u32 d = static_cast<u32>(*p) - '0';
            if (d > 9) break;
            acc = acc * 10 + d;
            if (acc > max) return false;
            ++p;
        }
        if (p == pos_) return false;
        out = static_cast<u32>(acc);
        pos_ = p;
        return true;
    }

    // 1 to 4 hex digits of either case; a fifth fails the group.
    bool read_hex_group(u16& out) {
        const u8* p = pos_;
        u32 acc = 0;
        int count = 0;
        while (p != end_) {
            const int d = hex_digit(*p);
            if (d < 0) break;
            if (++count > 4) return false;
            acc = (acc << 4) | static_cast<u32>(d);
            ++p;
        }
        if (count == 0) return false;
        out = static_cast<u16>(acc);
        pos_ = p;
        return true;
    }

    bool read_ipv4(u8 (&octets)[4]) {
        const u8* start = pos_;
        for (int i = 0; i < 4; ++i) {
            u32 v;
            if ((i > 0 && !read_given('.')) || !read_decimal(255, v)) {
                pos_ = start;
                return false;
            }
            octets[i] = static_cast<u8>(v);
        }
        return true;
    }

    struct Groups {
        usize count;
        bool ipv4_tail;
    };

    // Up to `limit` groups into `groups[0..limit)`; nothing is written past
    // `limit`. An embedded IPv4 address needs two free positions, so it is
    // tried only where i + 1 < limit.
    Groups read_groups(u16* groups, usize limit) {
        for (usize i = 0; i < limit; ++i) {
            const u8* before = pos_;
            if (i + 1 < limit && could_start_ipv4(i)) {
                u8 o[4];
                if ((i == 0 || read_given(':')) && read_ipv4(o)) {
                    groups[i] = detail::be16(o[0], o[1]);
                    groups[i + 1] = detail::be16(o[2], o[3]);
                    return {i + 2, true};
                }
                pos_ = before;
            }
            u16 g;
            if ((i > 0 && !read_given(':')) || !read_hex_group(g)) {
                pos_ = before;
                return {i, false};
            }
            groups[i] = g;
        }
        return {limit, false};
    }

    bool read_ipv6(u16 (&groups)[8]) {
        const u8* start = pos_;
        const Groups head = read_groups(groups, 8);
        if (head.count == 8) return true;
        // An embedded IPv4 address ends a full address or follows "::" only.
        if (head.ipv4_tail || !read_given(':') || !read_given(':')) {
            pos_ = start;
            return false;
        }
        u16 tail[7];
        const Groups t = read_groups(tail, 7 - head.count);
        const usize gap = 8 - head.count - t.count;
        for (usize i = head.count; i < head.count + gap; ++i) groups[i] = 0;
        for (usize i = 0; i < t.count; ++i) groups[head.count + gap + i] = tail[i];
        return true;
    }

    bool read_port(u16& port) {
        const u8* start = pos_;
        u32 v;
        if (!read_given(':') || !read_decimal(0xffff, v)) {
            pos_ = start;
            return false;
        }
        port = static_cast<u16>(v);
        return true;
    }

    bool read_scope_id(u32& scope) {
        const u8* start = pos_;
        if (!read_given('%') || !read_decimal(0xffffffff, scope)) {
            pos_ = start;
            return false;
        }
        return true;
    }

    bool read_socket_v4(Ipv4Addr& ip, u16& port) {
        const u8* start = pos_;
        u8 o[4];
        if (!read_ipv4(o) || !read_port(port)) {
            pos_ = start;
            return false;
        }
        ip = Ipv4Addr(o[0], o[1], o[2], o[3]);
        return true;
    }

    bool read_socket_v6(Ipv6Addr& ip, u16& port, u32& scope) {
        const u8* start = pos_;
        u16 g[8];
        if (!read_given('[') || !read_ipv6(g)) {
            pos_ = start;
            return false;
        }
        if (!read_scope_id(scope)) scope = 0;
        if (!read_given(']') || !read_port(port)) {
            pos_ = start;
            return false;
        }
        ip = Ipv6Addr(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]);
        return true;
    }

private:
    static int hex_digit(u8 c) {
        const u32 digit = static_cast<u32>(c) - '0';
        if (digit < 10) return static_cast<int>(digit);
        const u32 letter = (static_cast<u32>(c) | 0x20) - 'a';
        if (letter < 6) return static_cast<int>(letter + 10);
        return -1;
    }

    // An IPv4 address at position i starts (after the ':' for i > 0) with
    // decimal digits followed by '.'. Anything else cannot be one, which
    // spares the full attempt at most group positions.
    bool could_start_ipv4(usize i) const {
        const u8* p = pos_;
        if (i > 0) {
            if (p == end_ || *p != ':') return false;
            ++p;
        }
        const u8* digits = p;
        while (p != end_ && static_cast<u32>(*p) - '0' <= 9) ++p;
        return p != digits && p != end_ && *p == '.';
    }

    const u8* pos_;
    const u8* end_;
};

Parser parser_of(Slice<const u8> text) { return Parser(text.data(), text.data() + text.len()); }
Slice<const u8> bytes_of(str text) { return Slice<const u8>(text.bytes(), text.len()); }

[[gnu::cold]] AddrParseError failed() { return AddrParseError{}; }

}  // namespace

namespace parser {

Result<Ipv4Addr, AddrParseError> parse_ipv4_addr(Slice<const u8> text) {
    Parser p = parser_of(text);
    u8 o[4];
    if (!p.read_ipv4(o) || !p.at_end()) return Err(failed());
    return Ok(Ipv4Addr(o[0], o[1], o[2], o[3]));
}

Result<Ipv6Addr, AddrParseError> parse_ipv6_addr(Slice<const u8> text) {
    Parser p = parser_of(text);
    u16 g[8];
    if (!p.read_ipv6(g) || !p.at_end()) return Err(failed());
    return Ok(Ipv6Addr(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7]));
}

Result<IpAddr, AddrParseError> parse_ip_addr(Slice<const u8> text) {
    Parser p = parser_of(text);
    u8 o[4];
    if (p.read_ipv4(o)) {
        if (!p.at_end()) return Err(failed());
        return Ok(IpAddr(Ipv4Addr(o[0], o[1], o[2], o[3])));
    }
    u16 g[8];
    if (!p.read_ipv6(g) || !p.at_end()) return Err(failed());
    return Ok(IpAddr(Ipv6Addr(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7])));
}

Result<SocketAddrV4, AddrParseError> parse_socket_addr_v4(Slice<const u8> text) {
    Parser p = parser_of(text);
    Ipv4Addr ip = Ipv4Addr::UNSPECIFIED;
    u16 port;
    if (!p.read_socket_v4(ip, port) || !p.at_end()) return Err(failed());
    return Ok(SocketAddrV4(ip, port));
}

Result<SocketAddrV6, AddrParseError> parse_socket_addr_v6(Slice<const u8> text) {
    Parser p = parser_of(text);
    Ipv6Addr ip = Ipv6Addr::UNSPECIFIED;
    u16 port;
    u32 scope;
    if (!p.read_socket_v6(ip, port, scope) || !p.at_end()) return Err(failed());
    return Ok(SocketAddrV6(ip, port, 0, scope));
}

Result<SocketAddr, AddrParseError> parse_socket_addr(Slice<const u8> text) {
    Parser p = parser_of(text);
    Ipv4Addr ip4 = Ipv4Addr::UNSPECIFIED;
    u16 port;
    if (p.read_socket_v4(ip4, port)) {
        if (!p.at_end()) return Err(failed());
        return Ok(SocketAddr(SocketAddrV4(ip4, port)));
    }
    Ipv6Addr ip6 = Ipv6Addr::UNSPECIFIED;
    u32 scope;
    if (!p.read_socket_v6(ip6, port, scope) || !p.at_end()) return Err(failed());
    return Ok(SocketAddr(SocketAddrV6(ip6, port, 0, scope)));
}

}  // namespace parser

Result<Ipv4Addr, AddrParseError> Ipv4Addr::from_str(str text) { return parser::parse_ipv4_addr(bytes_of(text)); }
Result<Ipv6Addr, AddrParseError> Ipv6Addr::from_str(str text) { return parser::parse_ipv6_addr(bytes_of(text)); }
Result<IpAddr, AddrParseError> IpAddr::from_str(str text) { return parser::parse_ip_addr(bytes_of(text)); }
Result<SocketAddrV4, AddrParseError> SocketAddrV4::from_str(str text) {
    return parser::parse_socket_addr_v4(bytes_of(text));
}
Result<SocketAddrV6, AddrParseError> SocketAddrV6::from_str(str text) {
    return parser::parse_socket_addr_v6(bytes_of(text));
}
Result<SocketAddr, AddrParseError> SocketAddr::from_str(str text) { return parser::parse_socket_addr(bytes_of(text)); }

}  // namespace quon::net

namespace quon::fmt {

Result Impl<net::AddrParseError, Display>::fmt(const net::AddrParseError& e, Formatter& f) {
    return f.write_str(net::description(e));
}

Result Impl<net::AddrParseError, Debug>::fmt(const net::AddrParseError&, Formatter& f) {
    return f.debug_tuple("AddrParseError").field(Unit{}).finish();
}

}  // namespace quon::fmt
