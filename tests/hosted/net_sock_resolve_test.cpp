// Name resolution without the internet: "localhost" and numeric hosts
// against the raw resolver list, names the resolver refuses before any
// query, the resolver's codes through the fault seam (EAI_SYSTEM with its
// error number), the list released on every path, and `to_socket_addrs`
// for every source with its two errors.
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "hosted/net/to_socket_addrs.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys_common/net/lookup_host.hpp"
#include "hosted/net_sock_support.hpp"

namespace quon::net {
namespace {

using io::ErrorKind;
using sys::unix::fault::Call;
using sys_common::net::LookupHost;
using test::addr;

// The raw resolver's IPv4 and IPv6 answers for stream sockets, in order,
// as texts with `port`.
std::vector<std::string> raw_lookup(const char* host, u16 port, int* code = nullptr) {
    // The family stays zero, which is AF_UNSPEC, so both IPv4 and IPv6 answers come back. The
    // socket type narrows the list to streams; without it the resolver may return the same address
    // once for each socket type. No service is passed, so the port is not taken from the answers
    // but added to each text below.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int r = ::getaddrinfo(host, nullptr, &hints, &list);
    // Stored before the early return, so a caller that expects a failure still gets its code along
    // with an empty vector.
    if (code != nullptr) *code = r;
    std::vector<std::string> out;
    if (r != 0) return out;
    for (const addrinfo* e = list; e != nullptr; e = e->ai_next) {
        if (e->ai_family != AF_INET && e->ai_family != AF_INET6) continue;
        // INET6_ADDRSTRLEN covers the longest IPv6 text with its terminator, so the shorter IPv4
        // text fits too.
        char text[INET6_ADDRSTRLEN];
        if (e->ai_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(e->ai_addr)->sin_addr, text, sizeof text);
            out.push_back(std::string(text) + ":" + std::to_string(port));
        } else {
            ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(e->ai_addr)->sin6_addr, text, sizeof text);
            // The brackets follow the rendered form of a SocketAddr, such as [::1]:8080, because
            // these strings are compared directly with what `drain` returns.
            out.push_back("[" + std::string(text) + "]:" + std::to_string(port));
        }
    }
    ::freeaddrinfo(list);
    return out;
}

// Takes addresses until the first None, so the lookup stands at its end afterwards and a second
// drain would need a new lookup.
std::vector<std::string> drain(LookupHost& l) {
    std::vector<std::string> out;
    for (Option<SocketAddr> a = l.next(); a.is_some(); a = l.next()) out.push_back(test::render<"{}">(a.value()));
    return out;
}
// The same loop for the result of `to_socket_addrs`. It uses the list up, so a caller that wants
// the length asks for it first.
std::vector<std::string> drain(SocketAddrs& l) {
    std::vector<std::string> out;
    for (Option<SocketAddr> a = l.next(); a.is_some(); a = l.next()) out.push_back(test::render<"{}">(a.value()));
    return out;
}

std::string message(const io::Error& e) { return test::render<"{}">(e); }

TEST(LookupHostTest, LocalAndNumericHostsGiveTheResolversList) {
    // The wanted list comes from the same resolver on the same machine, so the test holds whether
    // "localhost" maps to IPv4, IPv6 or both. The last two hosts are old numeric forms: in
    // "0x7f.1" the first part is hexadecimal 127 and the last part fills the remaining three
    // bytes, giving 127.0.0.1.
    for (const char* host : {"localhost", "127.0.0.1", "::1", "010.0.0.1", "0x7f.1"}) {
        const std::vector<std::string> want = raw_lookup(host, 8080);
        // An empty list here means that the raw lookup itself failed, and there would be nothing
        // to compare with.
        ASSERT_FALSE(want.empty()) << host;
        LookupHost got = LookupHost::from(str::from_c_str(host), 8080).unwrap();
        EXPECT_EQ(got.port(), 8080);
        EXPECT_EQ(drain(got), want) << host;
        EXPECT_TRUE(got.next().is_none());  // and stays at the end
    }
    // The resolver reads a leading zero as octal: 8.0.0.1.
    LookupHost octal = LookupHost::from("010.0.0.1", 1).unwrap();
    EXPECT_EQ(drain(octal), std::vector<std::string>{"8.0.0.1:1"});
    // The same through a "host:port" text, split at the last colon.
    LookupHost text = LookupHost::from_str("localhost:+80").unwrap();
    // The plus sign is accepted as part of the number, so "+80" gives port 80.
    EXPECT_EQ(drain(text), raw_lookup("localhost", 80));
    // With the split at the last colon, "::1:443" becomes host "::1" and port 443, although the
    // host has no brackets.
    LookupHost six = LookupHost::from_str("::1:443").unwrap();
    EXPECT_EQ(drain(six), std::vector<std::string>{"[::1]:443"});
}

TEST(LookupHostTest, NamesRefusedBeforeAnyQuery) {
    // A DNS label holds at most 63 bytes, so 64 is the shortest one that is too long. The other
    // two hosts have an empty label between the dots and no name at all.
    const std::string long_label = std::string(64, 'a') + ".example";
    for (const std::string& host : {std::string("a..b"), std::string(""), long_label}) {
        int code = 0;
        (void)raw_lookup(host.c_str(), 0, &code);
        // The expected message is built from this code, so a raw lookup that succeeded would make
        // the comparison meaningless.
        ASSERT_NE(code, 0);
        io::Result<LookupHost> r = LookupHost::from(str::from_utf8_unchecked(host.data(), host.size()), 0);
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error().kind(), ErrorKind::Other);
        EXPECT_EQ(message(r.error()), std::string("failed to lookup address information: ") + ::gai_strerror(code));
    }
    io::Result<LookupHost> r = LookupHost::from("a..b", 0);
    // The loop takes its wording from gai_strerror; this line pins the full text that glibc gives
    // for EAI_NONAME.
    EXPECT_EQ(message(r.error()), "failed to lookup address information: Name or service not known");
}

// The top-level domain "invalid" is reserved and never registered. The code still depends on the
// machine, for example EAI_AGAIN when no name server answers, so the expected text follows
// whatever the raw lookup reported.
TEST(LookupHostTest, AnInvalidNameGivesTheResolversOwnText) {
    int code = 0;
    (void)raw_lookup("quon.invalid", 0, &code);
    ASSERT_NE(code, 0);
    io::Result<LookupHost> r = LookupHost::from("quon.invalid", 0);
    ASSERT_TRUE(r.is_err());
    if (code == EAI_SYSTEM) return;  // an OS error then; covered through the seam below
    EXPECT_EQ(message(r.error()), std::string("failed to lookup address information: ") + ::gai_strerror(code));
}

TEST(LookupHostTest, ResolverCodesThroughTheSeam) {
    sys::unix::fault::Scope scope;
    for (const int code : {EAI_NONAME, EAI_AGAIN, EAI_FAIL, EAI_MEMORY, EAI_FAMILY}) {
        // Armed again in each round, just before the lookup. "localhost" would resolve otherwise,
        // so the error seen can be put down to the injected code.
        sys::unix::fault::fail(Call::Getaddrinfo, code);
        io::Result<LookupHost> r = LookupHost::from("localhost", 0);
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error().kind(), ErrorKind::Other);
        // Resolver codes are a separate set from errno values, so they must not show up as an OS
        // error number.
        EXPECT_EQ(r.error().raw_os_error(), Option<i32>(None));
        EXPECT_EQ(message(r.error()), std::string("failed to lookup address information: ") + ::gai_strerror(code));
    }
    // EAI_SYSTEM: the thread's error number, as an OS error.
    for (const int errnum : {ENOMEM, EMFILE}) {
        // Two faults work as a pair here: the first sets the resolver's return code, the second
        // the error number that EAI_SYSTEM refers to.
        sys::unix::fault::fail(Call::Getaddrinfo, EAI_SYSTEM);
        sys::unix::fault::fail(Call::GetaddrinfoErrno, errnum);
        io::Result<LookupHost> r = LookupHost::from("localhost", 0);
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(errnum)));
    }
}

TEST(LookupHostTest, TheListIsReleasedOnEveryPath) {
    sys::unix::fault::Scope scope;
    sys::unix::fault::record();
    {
        LookupHost all = LookupHost::from("localhost", 1).unwrap();
        (void)drain(all);
        LookupHost none = LookupHost::from("localhost", 1).unwrap();  // never iterated
        LookupHost moved(static_cast<LookupHost&&>(none));           // one owner after a move
    }
    // Three objects existed but just two lookups were made. The moved-from `none` must leave the
    // release to `moved`; a count of 3 would mean a double free, a count of 1 a leak.
    EXPECT_EQ(sys::unix::fault::count_of(Call::Freeaddrinfo), 2u);
    // Recording starts afresh, so the two releases above are not counted in the next check.
    sys::unix::fault::record();
    try {
        LookupHost held = LookupHost::from("localhost", 1).unwrap();
        (void)held.next();
        // Thrown while the list is partly read, so the release has to come from the destructor
        // during unwinding. The handler is empty because the count alone is checked.
        throw std::runtime_error("unwinding");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(sys::unix::fault::count_of(Call::Freeaddrinfo), 1u);
    // A failed lookup owns no list.
    sys::unix::fault::record();
    // The lookup fails through the seam before any list exists, so the release count must stay at
    // zero.
    sys::unix::fault::fail(Call::Getaddrinfo, EAI_NONAME);
    (void)LookupHost::from("localhost", 1);
    EXPECT_EQ(sys::unix::fault::count_of(Call::Freeaddrinfo), 0u);
}

TEST(LookupHostTest, ANulByteFailsBeforeAnyCall) {
    sys::unix::fault::Scope scope;
    sys::unix::fault::record();
    // The length is given by hand: 5 bytes, the NUL and 4 more make 10. Taken as a C string, the
    // host would end at the NUL and become plain "local".
    io::Result<LookupHost> r = LookupHost::from(str::from_utf8_unchecked("local\0host", 10), 80);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(message(r.error()), "data provided contains a nul byte");
    // The same host with ":80" behind it, 10 + 3 = 13 bytes, to show that the text form reports
    // the NUL as well and not a port error.
    io::Result<SocketAddrs> t = to_socket_addrs(str::from_utf8_unchecked("local\0host:80", 13));
    ASSERT_TRUE(t.is_err());
    EXPECT_EQ(message(t.error()), "data provided contains a nul byte");
    // Covers both calls above: neither may hand a shortened name to the resolver.
    EXPECT_EQ(sys::unix::fault::count_of(Call::Getaddrinfo), 0u);
}

// ---- to_socket_addrs ----

TEST(ToSocketAddrsTest, EverySourceAndItsAddresses) {
    // The IPv6 address carries scope 2, so a source that dropped the scope on the way would fail
    // its row.
    const SocketAddr v4 = addr("1.2.3.4:5"), v6 = addr("[fe80::1%2]:6");
    struct Row {
        const char* what;
        io::Result<SocketAddrs> got;
        std::vector<std::string> want;
    };
    // The first address is repeated on purpose: a slice must keep its order and its duplicates.
    const SocketAddr list[] = {v4, v6, v4};
    Row rows[] = {
        {"SocketAddr", to_socket_addrs(v4), {"1.2.3.4:5"}},
        {"SocketAddrV4", to_socket_addrs(v4.as_v4()), {"1.2.3.4:5"}},
        {"SocketAddrV6", to_socket_addrs(v6.as_v6()), {"[fe80::1%2]:6"}},
        {"(IpAddr, port)", to_socket_addrs(IpAddr(Ipv4Addr(9, 8, 7, 6)), 1), {"9.8.7.6:1"}},
        {"(Ipv4Addr, port)", to_socket_addrs(Ipv4Addr(9, 8, 7, 6), 2), {"9.8.7.6:2"}},
        {"(Ipv6Addr, port)", to_socket_addrs(Ipv6Addr::LOCALHOST, 3), {"[::1]:3"}},
        {"slice", to_socket_addrs(Slice<const SocketAddr>(list)), {"1.2.3.4:5", "[fe80::1%2]:6", "1.2.3.4:5"}},
        // A host that parses is not resolved: leading zeros read decimal here.
        {"(numeric host, port)", to_socket_addrs(str("010.0.0.1"), 80), {"10.0.0.1:80"}},
        {"(IPv6 host, port)", to_socket_addrs(str("::ffff:1.2.3.4"), 80), {"[::ffff:1.2.3.4]:80"}},
        {"(String host, port)", to_socket_addrs(String::from("127.0.0.1"), 7), {"127.0.0.1:7"}},
        {"socket address text", to_socket_addrs(str("[::1]:80")), {"[::1]:80"}},
        {"String text", to_socket_addrs(String::from("5.6.7.8:9")), {"5.6.7.8:9"}},
        {"(name, port)", to_socket_addrs(str("localhost"), 80), raw_lookup("localhost", 80)},
        {"name text", to_socket_addrs(str("localhost:80")), raw_lookup("localhost", 80)},
        {"name text with +port", to_socket_addrs(str("localhost:+443")), raw_lookup("localhost", 443)},
    };
    // The rows are taken by mutable reference because draining advances the list inside each
    // result.
    for (Row& r : rows) {
        ASSERT_TRUE(r.got.is_ok()) << r.what;
        // Asked before the drain, while the whole list is still ahead.
        EXPECT_EQ(r.got.value().len(), r.want.size()) << r.what;
        EXPECT_EQ(drain(r.got.value()), r.want) << r.what;
    }
}

TEST(ToSocketAddrsTest, TextsWithoutAUsablePort) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Which message appears depends on the colon. Without one there is nothing to split, so the
    // address as a whole is invalid; with one, the text after the last colon must parse as a
    // 16-bit port. 65536 is one above the largest such value, and an empty port is refused like a
    // word.
    const Case cases[] = {
        {"localhost", "invalid socket address"},
        {"", "invalid socket address"},
        {"localhost:http", "invalid port value"},
        {"localhost:", "invalid port value"},
        {"localhost:65536", "invalid port value"},
        {"localhost:-1", "invalid port value"},
        {"[::1]", "invalid port value"},  // split at the last colon: "1]" is no port
    };
    sys::unix::fault::Scope scope;
    sys::unix::fault::record();
    for (const Case& c : cases) {
        io::Result<SocketAddrs> r = to_socket_addrs(str::from_c_str(c.text));
        ASSERT_TRUE(r.is_err()) << c.text;
        EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput) << c.text;
        EXPECT_EQ(message(r.error()), c.message) << c.text;
        // The same text goes through the lower entry point too, which must give the same message
        // as `to_socket_addrs`.
        io::Result<LookupHost> l = LookupHost::from_str(str::from_c_str(c.text));
        ASSERT_TRUE(l.is_err());
        EXPECT_EQ(message(l.error()), c.message) << c.text;
    }
    // Seven texts through two entry points make 14 calls, and each must fail on the port before
    // the resolver is asked.
    EXPECT_EQ(sys::unix::fault::count_of(Call::Getaddrinfo), 0u);
}

}  // namespace
}  // namespace quon::net
