#include "hosted/net/parser.hpp"

#include <array>

#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"

namespace quon::net {
namespace {

// The value of each hex digit of either case; NOT_HEX for any other byte.
constexpr u8 NOT_HEX = 0xff;
constexpr std::array<u8, 256> HEX_VALUES = [] {
    std::array<u8, 256> t{};
    for (u32 c = 0; c < 256; ++c) {
        t[c] = c >= '0' && c <= '9'   ? static_cast<u8>(c - '0')
               : c >= 'a' && c <= 'f' ? static_cast<u8>(c - 'a' + 10)
               : c >= 'A' && c <= 'F' ? static_cast<u8>(c - 'A' + 10)
                                      : NOT_HEX;
    }
    return t;
}();

constexpr u32 decimal_digit(u8 c) { return static_cast<u32>(c) - '0'; }  // above 9 for a non-digit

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
            const u32 d = decimal_digit(*p);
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

    // An IPv4 octet: `read_decimal(255)`. Octets of one to three digits
    // followed by a non-digit are read with one test per digit and no loop;
    // a longer run (leading zeros) or a short input takes the general path.
    bool read_octet(u8& out) {
        const u8* p = pos_;
        if (end_ - p >= 4) {
            const u32 d0 = decimal_digit(p[0]);
            if (d0 > 9) return false;
            const u32 d1 = decimal_digit(p[1]);
            if (d1 > 9) {
                out = static_cast<u8>(d0);
                pos_ = p + 1;
                return true;
            }
            const u32 d2 = decimal_digit(p[2]);
            if (d2 > 9) {
                out = static_cast<u8>(d0 * 10 + d1);
                pos_ = p + 2;
                return true;
            }
            if (decimal_digit(p[3]) > 9) {
                const u32 v = d0 * 100 + d1 * 10 + d2;
                if (v > 255) return false;
                out = static_cast<u8>(v);
                pos_ = p + 3;
                return true;
            }
        }
        u32 v;
        if (!read_decimal(255, v)) return false;
        out = static_cast<u8>(v);
        return true;
    }

    // The address as its big-endian number (kept in a register: the
    // octets are not stored one by one and read back as a word).
    bool read_ipv4(u32& bits) {
        const u8* start = pos_;
        u32 acc = 0;
        for (int i = 0; i < 4; ++i) {
            u8 octet;
            if ((i > 0 && !read_given('.')) || !read_octet(octet)) {
                pos_ = start;
                return false;
            }
            acc = acc << 8 | octet;
        }
        bits = acc;
        return true;
    }

    struct Groups {
        usize count;
        bool ipv4_tail;
        u128 value;  // the groups as one number, the last group lowest
    };

    // Up to `limit` groups. At position i (after the ':' for i > 0) an
    // embedded IPv4 address is tried first where it has two positions,
    // i + 1 < limit; else a group of 1 to 4 hex digits is read. The groups
    // are gathered in a register, never in a buffer.
    //
    // Both are decided by one scan of the run of hex digits there: an IPv4
    // address can only start with decimal digits followed by '.', which is
    // exactly a run of hex digits that ends at a '.' and holds only decimal
    // ones. A group fails when the run is empty or longer than 4 digits.
    Groups read_groups(usize limit) {
        u128 value = 0;
        for (usize i = 0; i < limit; ++i) {
            const u8* p = pos_;
            if (i > 0) {
                if (p == end_ || *p != ':') return {i, false, value};
                ++p;
            }
            const u8* q = p;
            u32 acc = 0;
            while (q != end_) {
                const u8 v = HEX_VALUES[*q];
                if (v == NOT_HEX) break;
                acc = (acc << 4) | v;
                ++q;
            }
            const usize digits = static_cast<usize>(q - p);
            if (q != end_ && *q == '.' && i + 1 < limit && digits > 0 && all_decimal(p, q)) [[unlikely]] {
                const u8* before = pos_;
                pos_ = p;
                u32 bits;
                if (read_ipv4(bits)) return {i + 2, true, value << 32 | bits};
                pos_ = before;
            }
            if (digits == 0 || digits > 4) return {i, false, value};
            value = value << 16 | acc;
            pos_ = q;
        }
        return {limit, false, value};
    }

    bool read_ipv6(u128& bits) {
        const u8* start = pos_;
        const Groups head = read_groups(8);
        if (head.count == 8) {
            bits = head.value;
            return true;
        }
        // An embedded IPv4 address ends a full address or follows "::" only.
        if (head.ipv4_tail || !read_given(':') || !read_given(':')) {
            pos_ = start;
            return false;
        }
        const Groups tail = read_groups(7 - head.count);
        // Head first, zeros, the tail last (a head of 0 groups is 0).
        bits = head.count == 0 ? tail.value : head.value << (16 * (8 - head.count)) | tail.value;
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
        u32 bits;
        if (!read_ipv4(bits) || !read_port(port)) {
            pos_ = start;
            return false;
        }
        ip = Ipv4Addr::from(bits);
        return true;
    }

    bool read_socket_v6(Ipv6Addr& ip, u16& port, u32& scope) {
        const u8* start = pos_;
        u128 bits;
        if (!read_given('[') || !read_ipv6(bits)) {
            pos_ = start;
            return false;
        }
        if (!read_scope_id(scope)) scope = 0;
        if (!read_given(']') || !read_port(port)) {
            pos_ = start;
            return false;
        }
        ip = Ipv6Addr::from(bits);
        return true;
    }

private:
    static bool all_decimal(const u8* p, const u8* end) {
        for (; p != end; ++p)
            if (decimal_digit(*p) > 9) return false;
        return true;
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
    u32 bits;
    if (!p.read_ipv4(bits) || !p.at_end()) return Err(failed());
    return Ok(Ipv4Addr::from(bits));
}

Result<Ipv6Addr, AddrParseError> parse_ipv6_addr(Slice<const u8> text) {
    Parser p = parser_of(text);
    u128 bits;
    if (!p.read_ipv6(bits) || !p.at_end()) return Err(failed());
    return Ok(Ipv6Addr::from(bits));
}

Result<IpAddr, AddrParseError> parse_ip_addr(Slice<const u8> text) {
    Parser p = parser_of(text);
    u32 bits;
    if (p.read_ipv4(bits)) {
        if (!p.at_end()) return Err(failed());
        return Ok(IpAddr(Ipv4Addr::from(bits)));
    }
    u128 bits6;
    if (!p.read_ipv6(bits6) || !p.at_end()) return Err(failed());
    return Ok(IpAddr(Ipv6Addr::from(bits6)));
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
