/*
 * Turns addresses into text in a caller's buffer, with no allocation, bounds check or terminator.
 * The `put_*` helpers each take the write position and return the one just past their last
 * character, so calls chain from left to right. The four public functions run such a chain and
 * subtract the start to get the length. The socket forms reuse the plain address writers and
 * append the port.
 */
#include "hosted/net/render.hpp"

namespace quon::net::render {
namespace {

// "00".."99", two characters each.
constexpr char DIGIT_PAIRS[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Needs `v` below 1000, since the hundreds are written as one character; octets satisfy this. 207
// gives '2' and then the pair "07", so the inner zero is kept.
char* put_u8(char* out, u32 v) {
    if (v >= 100) {
        const u32 h = v / 100;
        *out++ = static_cast<char>('0' + h);
        v -= h * 100;
        *out++ = DIGIT_PAIRS[2 * v];
        *out++ = DIGIT_PAIRS[2 * v + 1];
    } else if (v >= 10) {
        *out++ = DIGIT_PAIRS[2 * v];
        *out++ = DIGIT_PAIRS[2 * v + 1];
    } else {
        *out++ = static_cast<char>('0' + v);
    }
    return out;
}

// Decimal without leading zeros.
char* put_u32(char* out, u32 v) {
    // Ten characters hold the largest u32, 4294967295. Digits are collected lowest first and
    // copied out backwards: 65535 stores 5, 3, 5, 5, 6.
    char tmp[10];
    usize n = 0;
    while (v >= 100) {
        const u32 r = v % 100;
        v /= 100;
        tmp[n++] = DIGIT_PAIRS[2 * r + 1];
        tmp[n++] = DIGIT_PAIRS[2 * r];
    }
    if (v >= 10) {
        tmp[n++] = DIGIT_PAIRS[2 * v + 1];
        tmp[n++] = DIGIT_PAIRS[2 * v];
    } else {
        tmp[n++] = static_cast<char>('0' + v);
    }
    while (n > 0) *out++ = tmp[--n];
    return out;
}

// Lower-case hex without leading zeros.
char* put_hex16(char* out, u32 g) {
    constexpr char HEX[] = "0123456789abcdef";
    // Zero still counts as one nibble, so it prints "0". 0x0db8 has three, and shifts 8, 4 and 0
    // give "db8".
    const int nibbles = g >= 0x1000 ? 4 : g >= 0x100 ? 3 : g >= 0x10 ? 2 : 1;
    for (int shift = 4 * (nibbles - 1); shift >= 0; shift -= 4) *out++ = HEX[(g >> shift) & 0xf];
    return out;
}

char* put_ipv4(char* out, const std::array<u8, 4>& o) {
    out = put_u8(out, o[0]);
    *out++ = '.';
    out = put_u8(out, o[1]);
    *out++ = '.';
    out = put_u8(out, o[2]);
    *out++ = '.';
    return put_u8(out, o[3]);
}

// Writes groups `from` up to but excluding `to`. An empty range writes nothing, which lets "::"
// stand at either end of an address.
char* put_groups(char* out, const std::array<u16, 8>& s, usize from, usize to) {
    for (usize i = from; i < to; ++i) {
        if (i != from) *out++ = ':';
        out = put_hex16(out, s[i]);
    }
    return out;
}

char* put_ipv6(char* out, const Ipv6Addr& a) {
    if (a.is_unspecified()) {
        *out++ = ':';
        *out++ = ':';
        return out;
    }
    if (a.is_loopback()) {
        *out++ = ':';
        *out++ = ':';
        *out++ = '1';
        return out;
    }
    const std::array<u16, 8> s = a.segments();
    if (const Option<Ipv4Addr> v4 = a.to_ipv4(); v4.is_some()) {
        *out++ = ':';
        *out++ = ':';
        if (s[5] == 0xffff) {
            for (const char c : {'f', 'f', 'f', 'f', ':'}) *out++ = c;
        }
        return put_ipv4(out, v4.value().octets());
    }
    // The longest run of zero groups; the first of equal runs wins.
    usize best_start = 0, best_len = 0, cur_start = 0, cur_len = 0;
    for (usize i = 0; i < 8; ++i) {
        if (s[i] == 0) {
            if (cur_len == 0) cur_start = i;
            ++cur_len;
            // The strict comparison keeps the earlier of equal runs: 1:0:0:2:0:0:3:4 becomes
            // "1::2:0:0:3:4".
            if (cur_len > best_len) {
                best_start = cur_start;
                best_len = cur_len;
            }
        } else {
            cur_len = 0;
        }
    }
    // A lone zero group is written as "0"; this return also covers an address with no zero group.
    if (best_len < 2) return put_groups(out, s, 0, 8);
    out = put_groups(out, s, 0, best_start);
    *out++ = ':';
    *out++ = ':';
    return put_groups(out, s, best_start + best_len, 8);
}

}  // namespace

usize ipv4(const Ipv4Addr& a, char* out) { return static_cast<usize>(put_ipv4(out, a.octets()) - out); }

usize ipv6(const Ipv6Addr& a, char* out) { return static_cast<usize>(put_ipv6(out, a) - out); }

usize socket_v4(const SocketAddrV4& a, char* out) {
    char* p = put_ipv4(out, a.ip().octets());
    *p++ = ':';
    p = put_u32(p, a.port());
    return static_cast<usize>(p - out);
}

usize socket_v6(const SocketAddrV6& a, char* out) {
    char* p = out;
    *p++ = '[';
    p = put_ipv6(p, a.ip());
    // Zero is left out, and the parser reads a missing scope id as zero, so the value survives a
    // round trip.
    if (a.scope_id() != 0) {
        *p++ = '%';
        p = put_u32(p, a.scope_id());
    }
    *p++ = ']';
    *p++ = ':';
    p = put_u32(p, a.port());
    return static_cast<usize>(p - out);
}

}  // namespace quon::net::render
