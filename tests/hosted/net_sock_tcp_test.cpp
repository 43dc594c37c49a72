// TCP and UDP over loopback (port 0 only): transfers, addresses, the calls
// behind bind, close-on-exec, accepted sockets staying blocking, options
// against raw getsockopt, errors of bad options and of shut-down or
// unconnected sockets, the transfer clamps, the address conversion and its
// panics, Debug forms, and one stream shared by two threads.
#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted/net/tcp.hpp"
#include "hosted/net/udp.hpp"
#include "hosted/io/shared.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys/unix/net/socket.hpp"
#include "hosted/sys_common/net/sockaddr.hpp"
#include "hosted/net_sock_support.hpp"

namespace quon::net {
namespace {

using io::ErrorKind;
using sys::unix::fault::Call;
using test::addr;
using test::bytes;
using test::debug;
using test::TcpTrio;

namespace c = sys::unix::net::c;

std::string port_text(const SocketAddr& a) { return std::to_string(a.port()); }

// ---- transfers and addresses, over both families ----

class TcpLoopback : public ::testing::TestWithParam<bool> {
protected:
    // The parameter is true for IPv6. Skipping here keeps the body from running; otherwise the
    // unwrap calls in the TcpTrio constructor would panic on a machine without IPv6.
    void SetUp() override {
        if (GetParam()) {
            const std::string why = test::ipv6_unavailable();
            if (!why.empty()) GTEST_SKIP() << why;
        }
    }
    // Both addresses have port 0, so the kernel picks a free port and parallel test runs do not
    // collide.
    SocketAddr where() const { return GetParam() ? test::loopback_v6() : test::loopback_v4(); }
};

TEST_P(TcpLoopback, EchoesAndReportsBothEnds) {
    // Connecting and accepting work on one thread because the kernel completes the handshake in
    // the listen queue before accept is called.
    TcpTrio t(where());
    const SocketAddr listening = t.listener.local_addr().unwrap();
    // The bind asked for port 0; the local address must report the port that the kernel chose, as
    // the client needs it to connect.
    EXPECT_NE(listening.port(), 0);
    EXPECT_EQ(t.client.peer_addr().unwrap(), listening);
    EXPECT_EQ(t.server.peer_addr().unwrap(), t.client.local_addr().unwrap());
    EXPECT_EQ(t.server.local_addr().unwrap(), t.client.peer_addr().unwrap());

    ASSERT_TRUE(t.client.write_all(bytes("hello, world")).is_ok());
    // Five bytes take just "hello" out of the twelve sent. The other seven, ", world", stay in the
    // socket until the read to the end further down.
    u8 buf[5];
    ASSERT_EQ(t.server.peek(Slice<u8>(buf)).unwrap(), 5u);  // peeking leaves the bytes
    ASSERT_TRUE(t.server.read_exact(Slice<u8>(buf)).is_ok());
    EXPECT_EQ(test::text(Slice<const u8>(buf, 5)), "hello");

    // Vectored both ways, across slice boundaries.
    const io::IoSlice out[] = {io::IoSlice(bytes("ab")), io::IoSlice(), io::IoSlice(bytes("cd"))};
    // The lengths are 2 + 0 + 2 = 4: the empty slice in the middle must neither fail the call nor
    // end the transfer.
    EXPECT_EQ(t.server.write_vectored(Slice<const io::IoSlice>(out)).unwrap(), 4u);
    // The sizes 1 and 3 do not line up with the sent slices of 2 and 2, so the data has to cross
    // the borders on both sides.
    u8 x[1], y[3];
    io::IoSliceMut in[] = {io::IoSliceMut(Slice<u8>(x)), io::IoSliceMut(Slice<u8>(y))};
    usize got = 0;
    while (got < 4) got += t.client.read_vectored(Slice<io::IoSliceMut>(in + (got == 0 ? 0 : 1), got == 0 ? 2 : 1)).unwrap();
    EXPECT_EQ(x[0], 'a');

    // Write half closed: the peer sees the end of the stream, and a later
    // write fails without a signal.
    ASSERT_TRUE(t.client.shutdown(Shutdown::Write).is_ok());
    Vec<u8> rest;
    // This returns because the client has shut down its write half; on an open connection it would
    // wait for more data.
    ASSERT_TRUE(t.server.read_to_end(rest).is_ok());
    EXPECT_EQ(test::text(rest.as_slice()), ", world");
    io::Result<usize> late = t.client.write(bytes("x"));
    ASSERT_TRUE(late.is_err());
    EXPECT_EQ(late.error().kind(), ErrorKind::BrokenPipe);

    // Read half closed: reads give 0.
    ASSERT_TRUE(t.server.shutdown(Shutdown::Read).is_ok());
    EXPECT_EQ(t.server.read(Slice<u8>(buf)).unwrap(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Families, TcpLoopback, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "V6" : "V4"; });

TEST(TcpTest, DualStackListenerSeesAMappedClient) {
    const std::string why = test::ipv6_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    TcpListener listener = TcpListener::bind(addr("[::]:0")).unwrap();
    // The option must be off here, since it is what lets the IPv4 connect below reach an IPv6
    // socket.
    EXPECT_FALSE(listener.only_v6().unwrap());
    const u16 port = listener.local_addr().unwrap().port();
    TcpStream client = TcpStream::connect(SocketAddr(IpAddr(Ipv4Addr::LOCALHOST), port)).unwrap();
    TcpAccepted got = listener.accept().unwrap();
    EXPECT_EQ(test::render<"{}">(got.addr.ip()), "::ffff:127.0.0.1");
    EXPECT_EQ(got.addr.port(), client.local_addr().unwrap().port());
}

TEST(TcpTest, IncomingYieldsEachConnection) {
    TcpListener listener = TcpListener::bind(test::loopback_v4()).unwrap();
    const SocketAddr at = listener.local_addr().unwrap();
    // Both clients connect before anything is accepted and wait in the listen queue, so no second
    // thread is needed.
    TcpStream a = TcpStream::connect(at).unwrap();
    TcpStream b = TcpStream::connect(at).unwrap();
    Incoming incoming = listener.incoming();
    // The queue gives connections in the order they completed, so the first belongs to `a` and the
    // second to `b`. The loop stops after two because the listener blocks and a third call would
    // wait for another client.
    for (const TcpStream* client : {&a, &b}) {
        Option<io::Result<TcpStream>> next = incoming.next();
        // The && keeps the inner result from being read when there is no value.
        ASSERT_TRUE(next.is_some() && next.value().is_ok());
        EXPECT_EQ(next.value().value().peer_addr().unwrap(), client->local_addr().unwrap());
    }
}

// ---- the calls behind creation ----

TEST(TcpTest, ListenerSetsReuseAddressBeforeBindAndListensWith128) {
    sys::unix::fault::Scope scope;
    // Recording starts directly before the bind and the sequence is read directly after it, so the
    // list holds the calls of creation and no others.
    sys::unix::fault::record();
    TcpListener listener = TcpListener::bind(test::loopback_v4()).unwrap();
    const std::vector<Call> seq = test::call_sequence();
    const std::vector<Call> expected = {Call::Socket, Call::Setsockopt, Call::Bind, Call::Listen};
    EXPECT_EQ(seq, expected);
    const auto set = test::records_of(Call::Setsockopt);
    ASSERT_EQ(set.size(), 1u);
    // The record packs the level into the upper 32 bits and the option name into the lower ones.
    // On most Linux platforms SOL_SOCKET is 1 and SO_REUSEADDR is 2, which gives 4294967298.
    EXPECT_EQ(set[0].detail, (u64{SOL_SOCKET} << 32) | SO_REUSEADDR);
    EXPECT_EQ(set[0].amount, sizeof(int));
    EXPECT_EQ(test::records_of(Call::Listen)[0].detail, 128u);
    EXPECT_EQ(test::records_of(Call::Socket)[0].detail, u64{AF_INET});
    // The records show what was passed; this reads the option from the kernel to show that it took
    // effect.
    EXPECT_EQ(test::raw_int_option(listener.as_raw_fd(), SOL_SOCKET, SO_REUSEADDR), 1);

    // A fresh recording for UDP, which has no listen step and must not set SO_REUSEADDR: on Linux
    // that could let another socket with the same option share the port.
    sys::unix::fault::record();
    UdpSocket udp = UdpSocket::bind(test::loopback_v4()).unwrap();
    const std::vector<Call> udp_expected = {Call::Socket, Call::Bind};
    EXPECT_EQ(test::call_sequence(), udp_expected);
    EXPECT_EQ(test::raw_int_option(udp.as_raw_fd(), SOL_SOCKET, SO_REUSEADDR), 0);
}

TEST(TcpTest, EverySocketIsCloseOnExecFromItsCreation) {
    TcpTrio t;
    // The close-on-exec flag belongs to the descriptor and not to the socket behind it, so a clone
    // does not get it from its original and has to be checked by itself.
    TcpStream clone = t.client.try_clone().unwrap();
    TcpListener listener_clone = t.listener.try_clone().unwrap();
    UdpSocket udp = UdpSocket::bind(test::loopback_v4()).unwrap();
    UdpSocket udp_clone = udp.try_clone().unwrap();
    for (const int fd : {t.listener.as_raw_fd(), t.client.as_raw_fd(), t.server.as_raw_fd(), clone.as_raw_fd(),
                         listener_clone.as_raw_fd(), udp.as_raw_fd(), udp_clone.as_raw_fd()})
        EXPECT_TRUE(test::cloexec(fd)) << "descriptor " << fd;
    // One call each: no separate close-on-exec step.
    sys::unix::fault::Scope scope;
    // Started after the sockets above exist, so the counts below cover the single connect.
    sys::unix::fault::record();
    TcpStream another = TcpStream::connect(t.listener.local_addr().unwrap()).unwrap();
    // The flag has to be part of the call that creates the socket. If it were set in a second
    // call, another thread could fork and exec between the two and the child would inherit the
    // descriptor.
    EXPECT_EQ(sys::unix::fault::count_of(Call::Ioctl), 0u);
    EXPECT_EQ(sys::unix::fault::count_of(Call::Fcntl), 0u);
    EXPECT_EQ(sys::unix::fault::count_of(Call::Setsockopt), 0u);
}

TEST(TcpTest, AnAcceptedStreamIsBlockingUnderANonBlockingListener) {
    TcpListener listener = TcpListener::bind(test::loopback_v4()).unwrap();
    ASSERT_TRUE(listener.set_nonblocking(true).is_ok());
    // No client has connected yet, so the empty queue must give WouldBlock at once instead of
    // waiting.
    io::Result<TcpAccepted> none = listener.accept();
    ASSERT_TRUE(none.is_err());
    EXPECT_EQ(none.error().kind(), ErrorKind::WouldBlock);
    TcpStream client = TcpStream::connect(listener.local_addr().unwrap()).unwrap();
    // The connection is complete on loopback once connect returns.
    TcpAccepted got = listener.accept().unwrap();
    // On Linux an accepted socket does not inherit O_NONBLOCK from its listener. Both descriptors
    // are read directly, since the listener has to stay non-blocking while the stream blocks.
    EXPECT_EQ(::fcntl(got.stream.as_raw_fd(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(listener.as_raw_fd(), F_GETFL) & O_NONBLOCK, 0);

    // And the switch works on a stream: nothing to read is WouldBlock.
    ASSERT_TRUE(got.stream.set_nonblocking(true).is_ok());
    u8 buf[4];
    // The client has sent nothing, so this read would hang if the switch to non-blocking had not
    // worked.
    io::Result<usize> r = got.stream.read(Slice<u8>(buf));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::WouldBlock);
    ASSERT_TRUE(got.stream.set_nonblocking(false).is_ok());
    EXPECT_EQ(::fcntl(got.stream.as_raw_fd(), F_GETFL) & O_NONBLOCK, 0);
    // WouldBlock is the result of one call and not an error stored on the socket, so nothing is
    // pending here.
    EXPECT_TRUE(got.stream.take_error().unwrap().is_none());
}

// ---- options ----

TEST(TcpTest, OptionsReadBackWhatTheKernelHolds) {
    TcpTrio t;
    // Nagle's algorithm is on by default, so starting with true makes both rounds a real change
    // and not a repeat of the initial state.
    for (const bool on : {true, false}) {
        ASSERT_TRUE(t.client.set_nodelay(on).is_ok());
        EXPECT_EQ(t.client.nodelay().unwrap(), on);
        EXPECT_EQ(test::raw_int_option(t.client.as_raw_fd(), IPPROTO_TCP, TCP_NODELAY) != 0, on);
    }
    // 1 and 255 are the ends of the range the kernel accepts for a TTL; the values just outside, 0
    // and 256, are tried in the test of bad options.
    for (const u32 ttl : {1u, 64u, 255u}) {
        ASSERT_TRUE(t.client.set_ttl(ttl).is_ok());
        EXPECT_EQ(t.client.ttl().unwrap(), ttl);
        EXPECT_EQ(test::raw_int_option(t.client.as_raw_fd(), IPPROTO_IP, IP_TTL), static_cast<int>(ttl));
        ASSERT_TRUE(t.listener.set_ttl(ttl).is_ok());
        EXPECT_EQ(t.listener.ttl().unwrap(), ttl);
    }

    UdpSocket udp = UdpSocket::bind(test::loopback_v4()).unwrap();
    const int fd = udp.as_raw_fd();
    // Pairs a setter and a getter, as member pointers, with the raw option they stand for, so one
    // loop checks all three against each other. The setters are const because the state they
    // change lives in the kernel.
    struct BoolOption {
        io::Result<Unit> (UdpSocket::*set)(bool) const;
        io::Result<bool> (UdpSocket::*get)() const;
        int level, option;
    };
    const BoolOption bools[] = {
        {&UdpSocket::set_broadcast, &UdpSocket::broadcast, SOL_SOCKET, SO_BROADCAST},
        {&UdpSocket::set_multicast_loop_v4, &UdpSocket::multicast_loop_v4, IPPROTO_IP, IP_MULTICAST_LOOP},
    };
    // Broadcast starts off and multicast loopback starts on. The order true, false, true therefore
    // switches either option in both directions whatever it started with.
    for (const BoolOption& o : bools)
        for (const bool on : {true, false, true}) {
            ASSERT_TRUE((udp.*o.set)(on).is_ok());
            EXPECT_EQ((udp.*o.get)().unwrap(), on);
            EXPECT_EQ(test::raw_int_option(fd, o.level, o.option) != 0, on);
        }
    for (const u32 ttl : {0u, 7u, 255u}) {
        ASSERT_TRUE(udp.set_multicast_ttl_v4(ttl).is_ok());
        EXPECT_EQ(udp.multicast_ttl_v4().unwrap(), ttl);
        EXPECT_EQ(test::raw_int_option(fd, IPPROTO_IP, IP_MULTICAST_TTL), static_cast<int>(ttl));
        // A multicast TTL of 0 is valid and keeps datagrams on the host, but a unicast TTL of 0 is
        // refused, so the rest of the round is left out for it.
        if (ttl == 0) continue;
        ASSERT_TRUE(udp.set_ttl(ttl).is_ok());
        EXPECT_EQ(udp.ttl().unwrap(), ttl);
    }

    // The IPv4 checks have already run at this point; just the IPv6 part below is skipped.
    const std::string why = test::ipv6_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    UdpSocket udp6 = UdpSocket::bind(test::loopback_v6()).unwrap();
    // Loopback of multicast is on by default, so false comes first to make the first round a
    // change.
    for (const bool on : {false, true}) {
        ASSERT_TRUE(udp6.set_multicast_loop_v6(on).is_ok());
        EXPECT_EQ(udp6.multicast_loop_v6().unwrap(), on);
        EXPECT_EQ(test::raw_int_option(udp6.as_raw_fd(), IPPROTO_IPV6, IPV6_MULTICAST_LOOP) != 0, on);
    }
    ASSERT_TRUE(udp6.set_ttl(9).is_ok());  // IP_TTL works on an IPv6 socket too
    EXPECT_EQ(udp6.ttl().unwrap(), 9u);
    TcpListener any6 = TcpListener::bind(addr("[::1]:0")).unwrap();
    // Compared with the kernel's value and not with a constant, because the default for new IPv6
    // sockets is a system setting.
    EXPECT_EQ(any6.only_v6().unwrap(), test::raw_int_option(any6.as_raw_fd(), IPPROTO_IPV6, IPV6_V6ONLY) != 0);
    // The listener is bound by the time the caller holds it, and the kernel
    // refuses to change the option of a bound socket.
    io::Result<Unit> late = any6.set_only_v6(true);
    ASSERT_TRUE(late.is_err());
    EXPECT_EQ(late.error().raw_os_error(), Option<i32>(Some(EINVAL)));
}

TEST(TcpTest, BadOptionsReturnTheirOsErrors) {
    TcpListener v4 = TcpListener::bind(test::loopback_v4()).unwrap();
    UdpSocket udp = UdpSocket::bind(test::loopback_v4()).unwrap();
    struct Case {
        const char* what;
        io::Result<Unit> result;
        int code;
    };
    // The calls run while the array is being built, in the order written, and the loop below looks
    // at their results. Each is expected to fail and so leaves the sockets as they were for the
    // next one. The TTLs 256 and 300 do not fit in the 8-bit header field.
    Case cases[] = {
        // Setting an IPv6 option on an IPv4 socket is ENOPROTOOPT here;
        // reading one is EOPNOTSUPP (below).
        {"only_v6 on IPv4", v4.set_only_v6(true), ENOPROTOOPT},
        {"multicast_loop_v6 on IPv4", udp.set_multicast_loop_v6(true), ENOPROTOOPT},
        {"ttl 0", udp.set_ttl(0), EINVAL},
        {"ttl 256", udp.set_ttl(256), EINVAL},
        {"multicast ttl 300", udp.set_multicast_ttl_v4(300), EINVAL},
        {"join a unicast group", udp.join_multicast_v4(Ipv4Addr(10, 0, 0, 1), Ipv4Addr::UNSPECIFIED), EINVAL},
        {"leave a group never joined", udp.leave_multicast_v4(Ipv4Addr(224, 0, 0, 251), Ipv4Addr::UNSPECIFIED),
         EADDRNOTAVAIL},
    };
    for (Case& c : cases) {
        ASSERT_TRUE(c.result.is_err()) << c.what;
        EXPECT_EQ(c.result.error().raw_os_error(), Option<i32>(Some(c.code))) << c.what;
    }
    io::Result<bool> only = v4.only_v6();
    ASSERT_TRUE(only.is_err());
    EXPECT_EQ(only.error().raw_os_error(), Option<i32>(Some(EOPNOTSUPP)));
    io::Result<bool> loop = udp.multicast_loop_v6();
    ASSERT_TRUE(loop.is_err());
    EXPECT_EQ(loop.error().raw_os_error(), Option<i32>(Some(EOPNOTSUPP)));

    const std::string why = test::ipv6_unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    UdpSocket udp6 = UdpSocket::bind(test::loopback_v6()).unwrap();
    // This is ff02::1234, a link-local multicast group. Such a group has meaning on one interface,
    // so each call names the interface by its index.
    const Ipv6Addr group(0xff02, 0, 0, 0, 0, 0, 0, 0x1234);
    // The index 9999 is chosen as one that no interface has, so the kernel reports a missing
    // device.
    io::Result<Unit> nowhere = udp6.join_multicast_v6(group, 9999);
    ASSERT_TRUE(nowhere.is_err());
    EXPECT_EQ(nowhere.error().raw_os_error(), Option<i32>(Some(ENODEV)));
    // Index 1 is the loopback interface on Linux. This has to come before the successful join at
    // the end, as the error depends on the group not being joined yet.
    io::Result<Unit> never = udp6.leave_multicast_v6(group, 1);
    ASSERT_TRUE(never.is_err());
    EXPECT_EQ(never.error().raw_os_error(), Option<i32>(Some(EADDRNOTAVAIL)));
    // ::1 is not a multicast address, so the join fails although index 0 leaves the choice of
    // interface to the kernel.
    io::Result<Unit> unicast = udp6.join_multicast_v6(Ipv6Addr::LOCALHOST, 0);
    ASSERT_TRUE(unicast.is_err());
    EXPECT_EQ(unicast.error().raw_os_error(), Option<i32>(Some(EINVAL)));
    // Joining and leaving on the loopback interface works, also through the
    // other names of the options.
    ASSERT_TRUE(udp6.join_multicast_v6(group, 1).is_ok());
    // Succeeds because the line before joined the same group on the same interface; the pair must
    // match in both values.
    ASSERT_TRUE(udp6.leave_multicast_v6(group, 1).is_ok());
}

// The kernel writes back how many bytes it filled in, and the getter compares that with the size
// of the requested type. In the message, left is the length returned and right the length asked
// for. Without the check, half of the 64-bit value would not come from the kernel.
TEST(TcpDeathTest, AGetterOfTheWrongLengthFailsTheEqualityAssertion) {
    TcpTrio t;
    // SO_ERROR is an int: asking for 8 bytes gets 4 back.
    EXPECT_DEATH((void)t.client.socket().getsockopt<u64>(SOL_SOCKET, SO_ERROR),
                 "panicked at 'assertion failed: `\\(left == right\\)`\n  left: `4`,\n right: `8`'");
}

// ---- unconnected sockets ----

TEST(TcpTest, AStreamThatNeverConnectedIsNotConnected) {
    // Wraps a bare socket by hand, because TcpStream::connect hands out a stream only after the
    // connection is made.
    TcpStream lone(sys_common::net::TcpStream(sys::unix::net::Socket::new_raw(AF_INET, SOCK_STREAM).unwrap()));
    u8 buf[4];
    io::Result<usize> r = lone.read(Slice<u8>(buf));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::NotConnected);
    io::Result<Unit> s = lone.shutdown(Shutdown::Both);
    ASSERT_TRUE(s.is_err());
    EXPECT_EQ(s.error().kind(), ErrorKind::NotConnected);
    io::Result<usize> w = lone.write(bytes("x"));
    ASSERT_TRUE(w.is_err());
    // Linux treats a write on a TCP socket that was never connected as a broken pipe, unlike the
    // read and the shutdown above, which report the missing connection.
    EXPECT_EQ(w.error().kind(), ErrorKind::BrokenPipe);
    io::Result<SocketAddr> peer = lone.peer_addr();
    ASSERT_TRUE(peer.is_err());
    EXPECT_EQ(peer.error().kind(), ErrorKind::NotConnected);
    EXPECT_EQ(debug(lone), "TcpStream { addr: 0.0.0.0:0, fd: " + std::to_string(lone.as_raw_fd()) + " }");
}

TEST(TcpTest, ARefusedConnectIsConnectionRefused) {
    u16 port = 0;
    {
        // The listener lives just long enough to obtain a port number. It is closed at the end of
        // the block, so the connect finds nobody listening there.
        TcpListener gone = TcpListener::bind(test::loopback_v4()).unwrap();
        port = gone.local_addr().unwrap().port();
    }
    io::Result<TcpStream> r = TcpStream::connect(SocketAddr(IpAddr(Ipv4Addr::LOCALHOST), port));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::ConnectionRefused);
}

// ---- clamps ----

TEST(TcpTest, OversizedRequestsReachTheCallClamped) {
    TcpTrio t;
    UdpSocket udp = UdpSocket::bind(test::loopback_v4()).unwrap();
    // Read before recording starts, so that the records hold just the transfers under test.
    const SocketAddr to = udp.local_addr().unwrap();
    sys::unix::fault::Scope scope;
    sys::unix::fault::record();
    // One fault is armed for each of the four calls made below. EAGAIN makes each return at once,
    // and the record keeps the length that was passed.
    for (const Call call : {Call::Recv, Call::Send, Call::Sendto, Call::Recvfrom}) sys::unix::fault::fail(call, EAGAIN);
    // A single byte of storage is enough because the slices just claim a length of 3 << 30 =
    // 3221225472 bytes, which no call gets to use.
    u8 small[1];
    // Never reaches the kernel: the seam fails each call with the length it got.
    const usize huge = usize{3} << 30;
    (void)t.client.read(Slice<u8>(small, huge));
    (void)t.client.write(Slice<const u8>(small, huge));
    (void)udp.send_to(Slice<const u8>(small, huge), to);
    (void)udp.recv_from(Slice<u8>(small, huge));
    for (const Call call : {Call::Recv, Call::Send, Call::Sendto, Call::Recvfrom}) {
        const auto r = test::records_of(call);
        // Exactly one record: the failed call is handed back to the caller and not tried again.
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].amount, sys::unix::FileDesc::READ_LIMIT);
        // A plain receive must not carry the peek flag, or the data would stay in the socket and
        // be read again.
        EXPECT_EQ(r[0].detail & MSG_PEEK, 0u);
    }
    // Compared for equality, so MSG_NOSIGNAL must be there and be the sole flag. It turns the
    // signal of a broken connection into an ordinary error.
    EXPECT_EQ(test::records_of(Call::Send)[0].detail, u64{MSG_NOSIGNAL});
    EXPECT_EQ(test::records_of(Call::Sendto)[0].detail, u64{MSG_NOSIGNAL});

    // Vectored: at most 1024 slices go to the kernel, which would refuse 1025.
    std::vector<io::IoSlice> many(2000, io::IoSlice(bytes("z")));
    sys::unix::fault::record();
    // Of the 2000 one-byte slices the call sends 1024 and reports that as a short write; the other
    // 976 are left to the caller.
    EXPECT_EQ(t.client.write_vectored(Slice<const io::IoSlice>(many.data(), many.size())).unwrap(), 1024u);
    const auto sent = test::records_of(Call::Sendmsg);
    ASSERT_EQ(sent.size(), 1u);
    // For this call the recorded amount is the number of slices. It equals the byte count here
    // because each slice holds one byte.
    EXPECT_EQ(sent[0].amount, 1024u);
    EXPECT_EQ(sent[0].detail, u64{MSG_NOSIGNAL});
    std::vector<u8> sink(1);
    std::vector<io::IoSliceMut> reads;
    std::vector<u8> store(2000);
    // The views point into `store`, which has its full size from the start and does not
    // reallocate. Growing `reads` moves the views, not the bytes they refer to.
    for (usize i = 0; i < 2000; ++i) reads.emplace_back(Slice<u8>(&store[i], 1));
    // With one byte per slice, the number of bytes read is also the index of the first unfilled
    // slice. After a short read of 600, for example, the next call starts at slice 600 and offers
    // the remaining 1400.
    usize got = 0;
    while (got < 1024) got += t.server.read_vectored(Slice<io::IoSliceMut>(reads.data() + got, reads.size() - got)).unwrap();
    EXPECT_EQ(got, 1024u);
    for (const auto& r : test::records_of(Call::Readv)) EXPECT_LE(r.amount, 2000u);
}

// ---- UDP ----

TEST(UdpTest, DatagramsGoBothWaysWithTheirSenders) {
    UdpSocket a = UdpSocket::bind(test::loopback_v4()).unwrap();
    UdpSocket b = UdpSocket::bind(test::loopback_v4()).unwrap();
    const SocketAddr at_a = a.local_addr().unwrap();
    const SocketAddr at_b = b.local_addr().unwrap();
    ASSERT_EQ(a.send_to(bytes("ping"), at_b).unwrap(), 4u);
    u8 buf[16];
    // Peeking leaves the datagram queued, so the receive below must return the same length and the
    // same sender.
    const UdpRecvFrom peeked = b.peek_from(Slice<u8>(buf)).unwrap();
    EXPECT_EQ(peeked.len, 4u);
    EXPECT_EQ(peeked.addr, at_a);
    const UdpRecvFrom got = b.recv_from(Slice<u8>(buf)).unwrap();
    EXPECT_EQ(got.len, 4u);
    EXPECT_EQ(got.addr, at_a);
    EXPECT_EQ(test::text(Slice<const u8>(buf, 4)), "ping");

    // Connected: send and recv, and the peer is known.
    ASSERT_TRUE(a.connect(at_b).is_ok());
    EXPECT_EQ(a.peer_addr().unwrap(), at_b);
    ASSERT_EQ(a.send(bytes("pong!")).unwrap(), 5u);
    EXPECT_EQ(b.peek(Slice<u8>(buf)).unwrap(), 5u);
    // A short buffer cuts the datagram.
    EXPECT_EQ(b.recv(Slice<u8>(buf, 2)).unwrap(), 2u);
    // The previous receive took 2 of 5 bytes and the other 3 are dropped, not kept for later. The
    // socket must stop blocking first, as the receive below would otherwise wait for a datagram
    // that never comes.
    ASSERT_TRUE(b.set_nonblocking(true).is_ok());
    io::Result<usize> none = b.recv(Slice<u8>(buf));
    ASSERT_TRUE(none.is_err());
    EXPECT_EQ(none.error().kind(), ErrorKind::WouldBlock);
    EXPECT_EQ(debug(b), "UdpSocket { addr: 127.0.0.1:" + port_text(at_b) + ", fd: " + std::to_string(b.as_raw_fd()) + " }");
}

TEST(UdpTest, ADatagramOverTheProtocolLimitIsTooLong) {
    struct Case {
        bool v6;
        usize fits;
    };
    // The length fields in the headers hold at most 65535. For IPv4 that includes 20 bytes of IP
    // header and 8 of UDP header, leaving 65507. For IPv6 the fixed header is not counted, so
    // 65535 - 8 = 65527.
    for (const Case c : {Case{false, 65507}, Case{true, 65527}}) {
        // Moves on instead of skipping the test, so the IPv4 result still counts on a machine
        // without IPv6.
        if (c.v6 && !test::ipv6_unavailable().empty()) continue;
        UdpSocket a = UdpSocket::bind(c.v6 ? test::loopback_v6() : test::loopback_v4()).unwrap();
        UdpSocket b = UdpSocket::bind(c.v6 ? test::loopback_v6() : test::loopback_v4()).unwrap();
        // One byte over the limit, so the same buffer serves for the refused send, the accepted
        // one and a receive with room to spare.
        std::vector<u8> big(c.fits + 1, 7);
        io::Result<usize> over = a.send_to(Slice<const u8>(big.data(), big.size()), b.local_addr().unwrap());
        ASSERT_TRUE(over.is_err());
        EXPECT_EQ(over.error().raw_os_error(), Option<i32>(Some(EMSGSIZE)));
        EXPECT_EQ(a.send_to(Slice<const u8>(big.data(), c.fits), b.local_addr().unwrap()).unwrap(), c.fits);
        // The refused datagram was never queued, so the first one to arrive is the one that fits,
        // at its full length.
        EXPECT_EQ(b.recv(Slice<u8>(big.data(), big.size())).unwrap(), c.fits);
    }
}

// ---- address conversion ----

TEST(SockaddrTest, ConvertsIpRecordsAndRefusesOtherFamilies) {
    c::sockaddr_storage storage{};
    raw::SockaddrIn in{};
    in.sin_family = AF_INET;
    // Ports are held in network byte order, so the conversion has to swap this back to 80 on a
    // little-endian machine.
    in.sin_port = htons(80);
    // The address bytes lie in the order in which they are written: index 0 is the 10 and index 3
    // the 7, with zeros between, giving 10.0.0.7.
    in.sin_addr[0] = 10;
    in.sin_addr[3] = 7;
    mem::copy(&storage, &in, sizeof in);
    // The length is exactly that of an IPv4 record, the smallest one accepted.
    EXPECT_EQ(sys_common::net::sockaddr_to_addr(storage, sizeof in).unwrap(), addr("10.0.0.7:80"));

    raw::SockaddrIn6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(443);
    // Set without a byte swap and expected back as the same 5, so the conversion must pass this
    // field through unchanged, unlike the port.
    in6.sin6_flowinfo = 5;
    in6.sin6_scope_id = 3;
    in6.sin6_addr[15] = 1;
    mem::copy(&storage, &in6, sizeof in6);
    const SocketAddr six = sys_common::net::sockaddr_to_addr(storage, sizeof storage).unwrap();
    EXPECT_EQ(test::render<"{}">(six), "[::1%3]:443");
    EXPECT_EQ(six.as_v6().flowinfo(), 5u);  // copied whole

    // Just the family changes and the bytes of the IPv6 record stay, so the refusal must follow
    // from the family and not from the contents.
    storage.ss_family = AF_UNIX;
    io::Result<SocketAddr> other = sys_common::net::sockaddr_to_addr(storage, sizeof storage);
    ASSERT_TRUE(other.is_err());
    EXPECT_EQ(other.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(test::render<"{}">(other.error()), "invalid argument");
}

// An IPv4 record has 16 bytes and an IPv6 record 28, so 15 and 27 are each one byte short. The
// family is set first because it decides which of the two lengths is required.
TEST(SockaddrDeathTest, AShortRecordFailsTheLengthAssertion) {
    c::sockaddr_storage storage{};
    storage.ss_family = AF_INET;
    EXPECT_DEATH((void)sys_common::net::sockaddr_to_addr(storage, 15),
                 "panicked at 'assertion failed: len as usize >= mem::size_of::<c::sockaddr_in>\\(\\)'");
    storage.ss_family = AF_INET6;
    EXPECT_DEATH((void)sys_common::net::sockaddr_to_addr(storage, 27),
                 "panicked at 'assertion failed: len as usize >= mem::size_of::<c::sockaddr_in6>\\(\\)'");
}

// ---- Debug ----

TEST(NetDebugTest, FormsOfTheTcpTypes) {
    TcpTrio t;
    const SocketAddr l = t.listener.local_addr().unwrap();
    const SocketAddr c = t.client.local_addr().unwrap();
    const std::string lfd = std::to_string(t.listener.as_raw_fd());
    // Kept in a variable because the same text is expected twice: for the listener itself and
    // nested inside the form of Incoming.
    const std::string listener_form = "TcpListener { addr: 127.0.0.1:" + port_text(l) + ", fd: " + lfd + " }";
    const Incoming incoming = t.listener.incoming();
    struct Row {
        std::string got, want;
    };
    // The alternate form puts each field on its own line, indented by four spaces and followed by
    // a comma, the last one included.
    const Row rows[] = {
        {debug(t.client), "TcpStream { addr: 127.0.0.1:" + port_text(c) + ", peer: 127.0.0.1:" + port_text(l) +
                              ", fd: " + std::to_string(t.client.as_raw_fd()) + " }"},
        {debug(t.listener), listener_form},
        {debug(incoming), "Incoming { listener: " + listener_form + " }"},
        {test::render<"{:#?}">(t.listener), "TcpListener {\n    addr: 127.0.0.1:" + port_text(l) + ",\n    fd: " + lfd + ",\n}"},
        {debug(Shutdown::Read), "Read"},
        {debug(Shutdown::Write), "Write"},
        {debug(Shutdown::Both), "Both"},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want);
}

// ---- shared use ----

TEST(TcpTest, TwoThreadsShareOneStream) {
    TcpTrio t;
    // 1048576 bytes, which is 256 chunks of 4096. The total has to be a multiple of the chunk
    // size, or the writer would send more than the others count.
    constexpr usize TOTAL = 1 << 20;
    // The server echoes; on the client, one thread writes while another reads
    // the echo, both through the same stream object.
    std::thread echo([&] {
        std::vector<u8> buf(16384);
        usize seen = 0;
        while (seen < TOTAL) {
            const usize n = t.server.read(Slice<u8>(buf.data(), buf.size())).unwrap();
            // A read of 0 means that the connection has ended; without the break the loop would
            // spin, as `seen` could no longer grow.
            if (n == 0) break;
            ASSERT_TRUE(t.server.write_all(Slice<const u8>(buf.data(), n)).is_ok());
            seen += n;
        }
    });
    const TcpStream& shared = t.client;
    std::thread writer([&] {
        std::vector<u8> chunk(4096);
        for (usize i = 0; i < TOTAL; i += chunk.size()) {
            // Each byte follows from its position in the whole stream. 4096 is not a multiple of
            // 251, so chunks start at different points of the pattern, the second one at 4096 %
            // 251 = 80. A lost, repeated or swapped chunk therefore shows up in the final
            // comparison.
            for (usize j = 0; j < chunk.size(); ++j) chunk[j] = static_cast<u8>((i + j) % 251);
            // Writer and reader each wrap the same const reference, so neither thread needs the
            // stream for itself alone.
            io::SharedWriter<TcpStream> w(shared);
            ASSERT_TRUE(w.write_all(Slice<const u8>(chunk.data(), chunk.size())).is_ok());
        }
    });
    std::vector<u8> back(TOTAL);
    io::SharedReader<TcpStream> r(shared);
    // Has to run before the joins. If nobody took the echo off the socket, its buffers could fill
    // up, the server would stall in its write and stop reading, and the writer thread would then
    // never finish.
    ASSERT_TRUE(r.read_exact(Slice<u8>(back.data(), back.size())).is_ok());
    writer.join();
    echo.join();
    for (usize i = 0; i < TOTAL; ++i) ASSERT_EQ(back[i], static_cast<u8>(i % 251)) << i;
}

}  // namespace
}  // namespace quon::net
