// Addresses against the C library: parsing against inet_pton on mutated
// valid texts and random texts over the address alphabet, Display against
// inet_ntop, socket-address texts against their pieces, and a fuzz run of
// arbitrary bytes (0 bytes, non-ASCII, very long inputs).
//
// The two places where this library reads or prints addresses on purpose
// differently from the C library are excluded by rule, not by sample:
//   - decimal parts with leading zeros ("01.2.3.4"), which inet_pton
//     rejects: a text this library accepts and inet_pton rejects must give,
//     with those zeros stripped, a text inet_pton accepts with the same value;
//   - the IPv4-compatible addresses ::a.b.c.d with the first seven groups 0
//     (other than :: and ::1), which inet_ntop prints as "::x" and this
//     library as "::0.0.0.x".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosted/net/addr.hpp"
#include "hosted/net/ip.hpp"
#include "hosted/net/parser.hpp"
#include "support/long_tests.hpp"
#include "support/string_sink.hpp"

namespace quon::net {
namespace {

using test::render;

Slice<const u8> view(const std::string& s) { return Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }

// inet_pton reads a C string: a text with a 0 byte has no reading of its own.
bool pton4(const std::string& s, std::array<u8, 4>& out) {
    if (s.find('\0') != std::string::npos) return false;
    return inet_pton(AF_INET, s.c_str(), out.data()) == 1;
}
bool pton6(const std::string& s, std::array<u8, 16>& out) {
    if (s.find('\0') != std::string::npos) return false;
    return inet_pton(AF_INET6, s.c_str(), out.data()) == 1;
}

std::string ntop4(const Ipv4Addr& a) {
    char buf[INET_ADDRSTRLEN];
    const std::array<u8, 4> o = a.octets();
    return inet_ntop(AF_INET, o.data(), buf, sizeof buf);
}
std::string ntop6(const Ipv6Addr& a) {
    char buf[INET6_ADDRSTRLEN];
    const std::array<u8, 16> o = a.octets();
    return inet_ntop(AF_INET6, o.data(), buf, sizeof buf);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Every run of decimal digits next to a '.' loses its leading zeros.
std::string strip_decimal_leading_zeros(const std::string& s) {
    std::string out;
    usize i = 0;
    while (i < s.size()) {
        if (!is_digit(s[i])) {
            out += s[i++];
            continue;
        }
        usize j = i;
        while (j < s.size() && is_digit(s[j])) ++j;
        const bool dotted = (i > 0 && s[i - 1] == '.') || (j < s.size() && s[j] == '.');
        usize k = i;
        if (dotted)
            while (k + 1 < j && s[k] == '0') ++k;
        out.append(s, k, j - k);
        i = j;
    }
    return out;
}

// The differential check of one text through the IP parsers. Returns false
// (after reporting) on a disagreement; counts the texts of the leading-zero
// class in `leading_zero`.
struct Differ {
    usize checked = 0;
    usize leading_zero = 0;
    usize accepted = 0;

    void check(const std::string& text) {
        ++checked;
        // An allocation of exactly the text's size: a read past its end
        // shows under the address sanitizer.
        const std::unique_ptr<u8[]> exact(new u8[text.size()]);
        std::memcpy(exact.get(), text.data(), text.size());
        const Slice<const u8> bytes(exact.get(), text.size());
        const Result<Ipv4Addr, AddrParseError> ours4 = parser::parse_ipv4_addr(bytes);
        const Result<Ipv6Addr, AddrParseError> ours6 = parser::parse_ipv6_addr(bytes);
        const Result<IpAddr, AddrParseError> ours_ip = parser::parse_ip_addr(bytes);
        std::array<u8, 4> ref4{};
        std::array<u8, 16> ref6{};
        const bool has4 = pton4(text, ref4);
        const bool has6 = pton6(text, ref6);
        compare(text, ours4.is_ok(), ours4.is_ok() ? ours4.value().octets() : std::array<u8, 4>{}, has4, ref4,
                [](const std::string& t, std::array<u8, 4>& o) { return pton4(t, o); });
        compare(text, ours6.is_ok(), ours6.is_ok() ? ours6.value().octets() : std::array<u8, 16>{}, has6, ref6,
                [](const std::string& t, std::array<u8, 16>& o) { return pton6(t, o); });
        // IpAddr: IPv4 first, else IPv6.
        if (ours4.is_ok()) {
            ASSERT_TRUE(ours_ip.is_ok() && ours_ip.value() == ours4.value()) << text;
        } else if (ours6.is_ok()) {
            ASSERT_TRUE(ours_ip.is_ok() && ours_ip.value() == ours6.value()) << text;
        } else {
            ASSERT_TRUE(ours_ip.is_err()) << text;
        }
        if (ours_ip.is_ok()) {
            ++accepted;
            // The text form reads back as the same address.
            const std::string shown = render<"{}">(ours_ip.value());
            const Result<IpAddr, AddrParseError> back = IpAddr::from_str(str::from_utf8_unchecked(shown.data(), shown.size()));
            ASSERT_TRUE(back.is_ok() && back.value() == ours_ip.value()) << text << " -> " << shown;
        }
    }

    template <usize N, class Pton>
    void compare(const std::string& text, bool ours_ok, const std::array<u8, N>& ours, bool ref_ok,
                 const std::array<u8, N>& ref, Pton pton) {
        if (ref_ok) {
            ASSERT_TRUE(ours_ok) << "inet_pton accepts, we reject: \"" << text << '"';
            ASSERT_EQ(ours, ref) << text;
            return;
        }
        if (!ours_ok) return;
        // We accept what inet_pton rejects: only for leading zeros in a
        // decimal part, and then with the value of the stripped text.
        const std::string stripped = strip_decimal_leading_zeros(text);
        ASSERT_NE(stripped, text) << "we accept, inet_pton rejects: \"" << text << '"';
        std::array<u8, N> again{};
        ASSERT_TRUE(pton(stripped, again)) << text << " stripped to " << stripped;
        ASSERT_EQ(ours, again) << text;
        ++leading_zero;
    }
};

// Random addresses with many zero groups, and their texts in several forms.
class TextGen {
public:
    explicit TextGen(u64 seed) : rng_(seed) {}

    u32 below(u32 n) { return static_cast<u32>(rng_() % n); }
    bool coin() { return (rng_() & 1) != 0; }

    u16 group() {
        switch (below(6)) {
            case 0:
            case 1: return 0;
            case 2: return 1;
            case 3: return 0xffff;
            case 4: return static_cast<u16>(below(0x100));
            default: return static_cast<u16>(rng_());
        }
    }
    u8 octet() {
        switch (below(4)) {
            case 0: return 0;
            case 1: return 255;
            case 2: return static_cast<u8>(below(10));
            default: return static_cast<u8>(rng_());
        }
    }

    Ipv6Addr ipv6() {
        std::array<u16, 8> g{};
        for (u16& x : g) x = group();
        if (below(4) == 0) {  // compatible or mapped
            for (usize i = 0; i < 5; ++i) g[i] = 0;
            g[5] = coin() ? 0 : 0xffff;
        }
        return Ipv6Addr::from(g);
    }

    std::string hex(u16 g, bool upper, bool padded) {
        char buf[8];
        std::snprintf(buf, sizeof buf, upper ? (padded ? "%04X" : "%X") : (padded ? "%04x" : "%x"), g);
        return buf;
    }

    std::string ipv4_text(std::array<u8, 4> o, bool zero_padded) {
        std::string s;
        for (usize i = 0; i < 4; ++i) {
            char buf[8];
            std::snprintf(buf, sizeof buf, zero_padded && below(3) == 0 ? "%03u" : "%u", o[i]);
            if (i) s += '.';
            s += buf;
        }
        return s;
    }

    // One text of `a`: every group written, or a run of zero groups
    // replaced by "::", in either case, padded or not, optionally with the
    // last two groups as IPv4.
    std::string ipv6_text(const Ipv6Addr& a) {
        const std::array<u16, 8> g = a.segments();
        const bool upper = below(4) == 0, padded = below(4) == 0, tail4 = below(3) == 0;
        const usize n = tail4 ? 6 : 8;
        // A zero run to compress: none, or a random one.
        usize run_start = 0, run_len = 0;
        if (below(4) != 0) {
            std::vector<std::pair<usize, usize>> runs;
            for (usize i = 0; i < n;) {
                if (g[i] != 0) {
                    ++i;
                    continue;
                }
                usize j = i;
                while (j < n && g[j] == 0) ++j;
                runs.emplace_back(i, j - i);
                i = j;
            }
            if (!runs.empty()) {
                auto [s, l] = runs[below(static_cast<u32>(runs.size()))];
                // Any part of the run.
                const usize len = 1 + below(static_cast<u32>(l));
                run_start = s + below(static_cast<u32>(l - len + 1));
                run_len = len;
            }
        }
        std::string out;
        for (usize i = 0; i < n; ++i) {
            if (run_len && i == run_start) {
                out += "::";
                i += run_len - 1;
                continue;
            }
            if (!out.empty() && out.back() != ':') out += ':';
            out += hex(g[i], upper, padded);
        }
        if (tail4) {
            if (!out.empty() && out.back() != ':') out += ':';
            const std::array<u8, 16> o = a.octets();
            out += ipv4_text({o[12], o[13], o[14], o[15]}, below(8) == 0);
        }
        return out;
    }

    std::string valid_text() {
        switch (below(4)) {
            case 0: return ipv4_text({octet(), octet(), octet(), octet()}, below(8) == 0);
            case 1: return ntop6(ipv6());
            default: return ipv6_text(ipv6());
        }
    }

    char alphabet_char() {
        static const char ALPHABET[] = "0123456789abcdefABCDEF::::....";
        return ALPHABET[below(sizeof ALPHABET - 1)];
    }

    // One to three insertions, deletions or replacements.
    std::string mutate(std::string s) {
        const u32 edits = 1 + below(3);
        for (u32 e = 0; e < edits; ++e) {
            const u32 op = below(3);
            if (op == 0 || s.empty()) {
                s.insert(s.begin() + below(static_cast<u32>(s.size() + 1)), alphabet_char());
            } else if (op == 1) {
                s.erase(s.begin() + below(static_cast<u32>(s.size())));
            } else {
                s[below(static_cast<u32>(s.size()))] = alphabet_char();
            }
        }
        return s;
    }

    std::string random_alphabet_text() {
        std::string s(below(46), ' ');
        for (char& c : s) c = alphabet_char();
        return s;
    }

    std::mt19937_64& rng() { return rng_; }

private:
    std::mt19937_64 rng_;
};

TEST(NetAddrDiffTest, ValidTextsAgreeWithInetPton) {
    TextGen gen(1);
    Differ d;
    for (int i = 0; i < 20000; ++i) {
        d.check(gen.valid_text());
        if (HasFatalFailure()) return;
    }
    // The generated valid texts are accepted (apart from deliberate zero padding).
    EXPECT_EQ(d.accepted, d.checked);
}

TEST(NetAddrDiffTest, MutatedTextsAgreeWithInetPton) {
    TextGen gen(2);
    Differ d;
    const u64 count = test::cases(100000, 1000000);
    for (u64 i = 0; i < count; ++i) {
        d.check(gen.mutate(gen.valid_text()));
        if (HasFatalFailure()) return;
    }
    // Enough of them stay valid to mean something.
    EXPECT_GT(d.accepted, count / 20);
    RecordProperty("leading_zero_texts", static_cast<int>(d.leading_zero));
}

TEST(NetAddrDiffTest, RandomAlphabetTextsAgreeWithInetPton) {
    TextGen gen(3);
    Differ d;
    const u64 count = test::cases(100000, 1000000);
    for (u64 i = 0; i < count; ++i) {
        d.check(gen.random_alphabet_text());
        if (HasFatalFailure()) return;
    }
}

TEST(NetAddrDiffTest, FixturesAgreeWithInetPton) {
    // The grammar's corners, with inet_pton as the judge.
    const char* const texts[] = {
        "1:2:3:4:5:6:7::1.2.3.4", "1:2:3:4:5:6:7::", "1:2:3:4:5:6::1.2.3.4", "1:2:3:4:5::1.2.3.4",
        "::1:2:3:4:5:6:7",        "::1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8::",  "1:2:3:4:5:6:7:1.2.3.4",
        "1:2:3:4:5:6:1.2.3.4",    "::1.2.3.4",        "1.2.3.4::",           "::1.2.3.4:5",
        "1::1.2.3.4",             ":::",              "::",                  ":",
        "",                       "1:",               ":1",                  "1::2::3",
        "00000::",                "0000::",           "::00000",             "255.255.255.255",
        "256.1.1.1",              "1.2.3.04",         "0.0.0.0",             "1.2.3.4.",
        ".1.2.3.4",               "::ffff:255.255.255.255",                  "::ffff:256.0.0.0",
    };
    Differ d;
    for (const char* t : texts) {
        d.check(t);
        if (HasFatalFailure()) return;
    }
}

// The groups from {0, 1, 0xffff, 0x1234}: every pattern of zero runs.
TEST(NetAddrDiffTest, DisplayAgreesWithInetNtop) {
    static constexpr u16 VALUES[] = {0, 1, 0xffff, 0x1234};
    std::mt19937_64 rng(4);
    const u64 randoms = test::cases(20000, 2000000);
    usize compatible = 0;
    for (u64 n = 0; n < 65536 + randoms; ++n) {
        std::array<u16, 8> g{};
        if (n < 65536) {
            for (usize i = 0; i < 8; ++i) g[i] = VALUES[(n >> (2 * i)) & 3];
        } else {
            for (u16& x : g) x = (rng() % 3 == 0) ? 0 : static_cast<u16>(rng());
        }
        const Ipv6Addr a = Ipv6Addr::from(g);
        const std::string ours = render<"{}">(a);
        bool first_seven_zero = true;
        for (usize i = 0; i < 7; ++i) first_seven_zero &= g[i] == 0;
        if (first_seven_zero && g[7] > 1) {
            ++compatible;
            ASSERT_EQ(ours, "::" + ntop4(Ipv4Addr::from(u32{g[7]}))) << ntop6(a);
        } else {
            ASSERT_EQ(ours, ntop6(a));
        }
        ASSERT_EQ(render<"{:?}">(a), ours);
        ASSERT_EQ(Ipv6Addr::from_str(str::from_utf8_unchecked(ours.data(), ours.size())).unwrap(), a) << ours;
    }
    EXPECT_GT(compatible, 0u);

    for (u64 n = 0; n < randoms; ++n) {
        const Ipv4Addr a = Ipv4Addr::from(static_cast<u32>(rng()));
        const std::string ours = render<"{}">(a);
        ASSERT_EQ(ours, ntop4(a));
        ASSERT_EQ(Ipv4Addr::from_str(str::from_utf8_unchecked(ours.data(), ours.size())).unwrap(), a);
    }
}

// Socket-address texts against their pieces: the IP parsers (checked above)
// and a decimal port and scope id of their widths, digits only.
Option<u64> decimal(const std::string& s, u64 max) {
    if (s.empty()) return None;
    u64 v = 0;
    for (const char c : s) {
        if (!is_digit(c)) return None;
        v = v * 10 + static_cast<u64>(c - '0');
        if (v > max) return None;
    }
    return Some(v);
}

void check_socket_text(const std::string& text) {
    const Result<SocketAddrV4, AddrParseError> v4 = parser::parse_socket_addr_v4(view(text));
    const Result<SocketAddrV6, AddrParseError> v6 = parser::parse_socket_addr_v6(view(text));
    const Result<SocketAddr, AddrParseError> any = parser::parse_socket_addr(view(text));

    // V4: the IPv4 text up to the first ':', then the port.
    const usize colon = text.find(':');
    bool ref4 = false;
    if (colon != std::string::npos) {
        const Result<Ipv4Addr, AddrParseError> ip = Ipv4Addr::from_str(str::from_utf8_unchecked(text.data(), colon));
        const Option<u64> port = decimal(text.substr(colon + 1), 0xffff);
        if (ip.is_ok() && port.is_some()) {
            ref4 = true;
            ASSERT_TRUE(v4.is_ok()) << text;
            ASSERT_EQ(v4.value(), SocketAddrV4(ip.value(), static_cast<u16>(port.value()))) << text;
        }
    }
    if (!ref4) {
        ASSERT_TRUE(v4.is_err()) << text;
    }

    // V6: '[', the IPv6 text up to '%' or ']', the scope, ']', the port.
    bool ref6 = false;
    const usize close = text.find(']');
    if (!text.empty() && text[0] == '[' && close != std::string::npos && close + 1 < text.size() &&
        text[close + 1] == ':') {
        const std::string inner = text.substr(1, close - 1);
        const usize pct = inner.find('%');
        const std::string ip_text = inner.substr(0, pct);
        const Result<Ipv6Addr, AddrParseError> ip = Ipv6Addr::from_str(str::from_utf8_unchecked(ip_text.data(), ip_text.size()));
        const Option<u64> scope = pct == std::string::npos ? Option<u64>(Some(u64{0})) : decimal(inner.substr(pct + 1), 0xffffffff);
        const Option<u64> port = decimal(text.substr(close + 2), 0xffff);
        if (ip.is_ok() && scope.is_some() && port.is_some()) {
            ref6 = true;
            ASSERT_TRUE(v6.is_ok()) << text;
            ASSERT_EQ(v6.value(), SocketAddrV6(ip.value(), static_cast<u16>(port.value()), 0,
                                               static_cast<u32>(scope.value())))
                << text;
        }
    }
    if (!ref6) {
        ASSERT_TRUE(v6.is_err()) << text;
    }

    if (v4.is_ok()) {
        ASSERT_TRUE(any.is_ok() && any.value() == SocketAddr(v4.value())) << text;
    } else if (v6.is_ok()) {
        ASSERT_TRUE(any.is_ok() && any.value() == SocketAddr(v6.value())) << text;
    } else {
        ASSERT_TRUE(any.is_err()) << text;
    }
    if (any.is_ok()) {
        const std::string shown = render<"{}">(any.value());
        const Result<SocketAddr, AddrParseError> back = SocketAddr::from_str(str::from_utf8_unchecked(shown.data(), shown.size()));
        ASSERT_TRUE(back.is_ok() && back.value() == any.value()) << text << " -> " << shown;
    }
}

TEST(NetAddrDiffTest, SocketTextsAgreeWithTheirPieces) {
    TextGen gen(5);
    const u64 count = test::cases(50000, 500000);
    static const char* const PORTS[] = {"0", "80", "65535", "65536", "0080", "", "+80", "99999999999"};
    static const char* const SCOPES[] = {"", "%0", "%3", "%4294967295", "%4294967296", "%", "%+1", "%007"};
    for (u64 i = 0; i < count; ++i) {
        std::string text;
        const std::string port = PORTS[gen.below(8)];
        if (gen.coin()) {
            text = gen.ipv4_text({gen.octet(), gen.octet(), gen.octet(), gen.octet()}, false) + ":" + port;
        } else {
            text = "[" + gen.ipv6_text(gen.ipv6()) + SCOPES[gen.below(8)] + "]:" + port;
        }
        if (gen.coin()) text = gen.mutate(text);
        if (gen.below(8) == 0) text.insert(text.begin() + gen.below(static_cast<u32>(text.size() + 1)), "[]%:"[gen.below(4)]);
        check_socket_text(text);
        if (HasFatalFailure()) return;
    }
}

// Arbitrary bytes: no crash, no read past the input (under the sanitizers),
// and the same agreement with inet_pton.
TEST(NetAddrDiffTest, FuzzArbitraryBytes) {
    TextGen gen(6);
    Differ d;
    const u64 count = test::cases(40000, 1000000);
    for (u64 i = 0; i < count; ++i) {
        std::string text;
        const u32 kind = gen.below(100);
        if (kind == 0 && i % 8 == 0) {
            // A very long input: random bytes, digits, or an address pattern
            // repeated.
            const usize len = 100000;
            switch (gen.below(4)) {
                case 0:
                    text.resize(len);
                    for (char& c : text) c = static_cast<char>(gen.rng()());
                    break;
                case 1: text = std::string(len - 7, '0') + "1.2.3.4"; break;
                case 2:
                    while (text.size() < len) text += "1:";
                    break;
                default:
                    text.resize(len);
                    for (char& c : text) c = gen.alphabet_char();
                    break;
            }
        } else if (kind < 40) {
            text.resize(gen.below(64));
            for (char& c : text) c = static_cast<char>(gen.rng()());
        } else if (kind < 70) {
            text = gen.mutate(gen.valid_text());
            // Splice in a 0 byte or a non-ASCII byte.
            static const char SPECIAL[] = {'\0', '\x80', '\xff', ' ', '[', ']', '%', '\xc3'};
            text.insert(text.begin() + gen.below(static_cast<u32>(text.size() + 1)), SPECIAL[gen.below(8)]);
        } else {
            text = gen.random_alphabet_text();
        }
        d.check(text);
        if (HasFatalFailure()) return;
        // The socket parsers on a copy that ends exactly at the input's end.
        const std::unique_ptr<u8[]> copy(new u8[text.size()]);
        std::memcpy(copy.get(), text.data(), text.size());
        const Slice<const u8> exact(copy.get(), text.size());
        (void)parser::parse_socket_addr_v4(exact);
        (void)parser::parse_socket_addr_v6(exact);
        (void)parser::parse_socket_addr(exact);
        (void)parser::parse_ipv6_addr(exact);
    }
}

}  // namespace
}  // namespace quon::net
