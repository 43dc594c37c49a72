// Read and write time-outs (the `timeval` each setting sends, read-backs
// against raw getsockopt, expiry) and the time-out connect: success,
// refusal, an unreachable group address, the zero duration, a full
// backlog, and the hang-up, interruption and poll-interval paths through
// the fault seam.
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted/net/tcp.hpp"
#include "hosted/net/udp.hpp"
#include "hosted/sys/unix/ext/net/stream.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/net_sock_support.hpp"

namespace quon::net {
namespace {

using io::ErrorKind;
using sys::unix::fault::Call;
using time::Duration;
using test::addr;

struct SentTimeval {
    i64 sec;
    i64 usec;
    friend bool operator==(const SentTimeval&, const SentTimeval&) = default;
};

// The time-out the last setting sent to the kernel.
SentTimeval last_sent() {
    const auto r = test::records_of(Call::SetsockoptTimeval);
    if (r.empty()) return {-1, -1};
    return {static_cast<i64>(r.back().detail), static_cast<i64>(r.back().amount)};
}

timeval raw_timeout(int fd, int option) {
    timeval tv{-1, -1};
    socklen_t len = sizeof tv;
    EXPECT_EQ(::getsockopt(fd, SOL_SOCKET, option, &tv, &len), 0);
    EXPECT_EQ(len, sizeof tv);
    return tv;
}

Option<Duration> as_duration(timeval tv) {
    if (tv.tv_sec == 0 && tv.tv_usec == 0) return None;
    return Some(Duration(static_cast<u64>(tv.tv_sec), static_cast<u32>(tv.tv_usec * 1000)));
}

TEST(TimeoutTest, EachSettingSendsItsTimeval) {
    test::TcpTrio t;
    struct Case {
        Option<Duration> set;
        SentTimeval sent;
    };
    const Case cases[] = {
        {Some(Duration::from_nanos(1)), {0, 1}},          // below a microsecond: the minimum
        {Some(Duration::from_nanos(999)), {0, 1}},
        {Some(Duration::from_micros(1)), {0, 1}},
        {Some(Duration::from_micros(1001)), {0, 1001}},
        {Some(Duration::from_nanos(1'500'000'999)), {1, 500000}},
        {Some(Duration::from_secs(u64{1} << 63)), {INT64_MAX, 0}},  // clamped to the largest signed value
        {Some(Duration::MAX), {INT64_MAX, 999999}},
        {None, {0, 0}},
    };
    sys::unix::fault::Scope scope;
    for (const Case& c : cases) {
        for (const bool read : {true, false}) {
            sys::unix::fault::record();
            io::Result<Unit> r = read ? t.client.set_read_timeout(c.set) : t.client.set_write_timeout(c.set);
            ASSERT_TRUE(r.is_ok());
            EXPECT_EQ(last_sent(), c.sent);
            const auto set = test::records_of(Call::Setsockopt);
            ASSERT_EQ(set.size(), 1u);
            EXPECT_EQ(set[0].detail, (u64{SOL_SOCKET} << 32) | static_cast<u32>(read ? SO_RCVTIMEO : SO_SNDTIMEO));
            EXPECT_EQ(set[0].amount, sizeof(timeval));
        }
    }
}

TEST(TimeoutTest, AZeroDurationFailsBeforeAnyCall) {
    test::TcpTrio t;
    sys::unix::fault::Scope scope;
    sys::unix::fault::record();
    for (const bool read : {true, false}) {
        io::Result<Unit> r = read ? t.client.set_read_timeout(Some(Duration::ZERO))
                                  : t.client.set_write_timeout(Some(Duration::ZERO));
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
        EXPECT_EQ(test::render<"{}">(r.error()), "cannot set a 0 duration timeout");
    }
    EXPECT_EQ(sys::unix::fault::count_of(Call::Setsockopt), 0u);
}

TEST(TimeoutTest, ReadBacksEqualWhatARawSettingReadsBack) {
    test::TcpTrio t;
    // The kernel keeps time-outs in its own ticks, rounding up, so small values
    // read back larger, and a clamped huge value reads back as none: the
    // library must read back exactly what a raw setting of the same value does.
    const Option<Duration> values[] = {Some(Duration::from_nanos(1)), Some(Duration::from_micros(999)),
                                       Some(Duration::from_micros(1001)), Some(Duration::from_millis(1500)),
                                       Some(Duration::from_secs(3600)), Some(Duration::MAX), None};
    for (const Option<Duration>& v : values) {
        ASSERT_TRUE(t.client.set_read_timeout(v).is_ok());
        ASSERT_TRUE(t.client.set_write_timeout(v).is_ok());
        timeval tv{0, 0};
        if (v.is_some()) {
            const Duration d = v.value();
            tv.tv_sec = d.as_secs() > INT64_MAX ? INT64_MAX : static_cast<time_t>(d.as_secs());
            tv.tv_usec = d.subsec_micros();
            if (tv.tv_sec == 0 && tv.tv_usec == 0) tv.tv_usec = 1;
        }
        for (const int option : {SO_RCVTIMEO, SO_SNDTIMEO})
            ASSERT_EQ(::setsockopt(t.server.as_raw_fd(), SOL_SOCKET, option, &tv, sizeof tv), 0);
        EXPECT_EQ(t.client.read_timeout().unwrap(), as_duration(raw_timeout(t.server.as_raw_fd(), SO_RCVTIMEO)));
        EXPECT_EQ(t.client.write_timeout().unwrap(), as_duration(raw_timeout(t.server.as_raw_fd(), SO_SNDTIMEO)));
    }
    ASSERT_TRUE(t.client.set_read_timeout(Some(Duration::from_millis(1500))).is_ok());
    EXPECT_EQ(t.client.read_timeout().unwrap(), Option<Duration>(Some(Duration::from_millis(1500))));
    ASSERT_TRUE(t.client.set_read_timeout(None).is_ok());
    EXPECT_TRUE(t.client.read_timeout().unwrap().is_none());
}

TEST(TimeoutTest, AnExpiredReadIsWouldBlock) {
    test::TcpTrio t;
    auto pair = sys::unix::ext::net::UnixStream::pair().unwrap();
    u8 buf[4];
    ASSERT_TRUE(t.client.set_read_timeout(Some(Duration::from_millis(30))).is_ok());
    io::Result<usize> r = t.client.read(Slice<u8>(buf));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::WouldBlock);
    ASSERT_TRUE(pair.first.set_read_timeout(Some(Duration::from_millis(30))).is_ok());
    io::Result<usize> u = pair.first.read(Slice<u8>(buf));
    ASSERT_TRUE(u.is_err());
    EXPECT_EQ(u.error().kind(), ErrorKind::WouldBlock);
    UdpSocket udp = UdpSocket::bind(test::loopback_v4()).unwrap();
    ASSERT_TRUE(udp.set_read_timeout(Some(Duration::from_millis(30))).is_ok());
    io::Result<UdpRecvFrom> d = udp.recv_from(Slice<u8>(buf));
    ASSERT_TRUE(d.is_err());
    EXPECT_EQ(d.error().kind(), ErrorKind::WouldBlock);
}

// ---- the time-out connect ----

SocketAddr closed_port() {
    TcpListener gone = TcpListener::bind(test::loopback_v4()).unwrap();
    return gone.local_addr().unwrap();
}

TEST(ConnectTimeoutTest, ConnectsAndLeavesTheStreamBlocking) {
    TcpListener listener = TcpListener::bind(test::loopback_v4()).unwrap();
    sys::unix::fault::Scope scope;
    sys::unix::fault::record();
    TcpStream s = TcpStream::connect_timeout(listener.local_addr().unwrap(), Duration::from_millis(500)).unwrap();
    EXPECT_EQ(::fcntl(s.as_raw_fd(), F_GETFL) & O_NONBLOCK, 0);
    const auto switches = test::records_of(Call::Ioctl);
    ASSERT_EQ(switches.size(), 2u);  // on for the attempt, off right after it
    EXPECT_EQ(switches[0].detail, u64{FIONBIO});
    EXPECT_EQ(s.peer_addr().unwrap(), listener.local_addr().unwrap());
    // Blocking again: a read would wait, so a time-out read expires.
    ASSERT_TRUE(s.set_read_timeout(Some(Duration::from_millis(20))).is_ok());
    u8 b[1];
    EXPECT_EQ(s.read(Slice<u8>(b)).error().kind(), ErrorKind::WouldBlock);
}

TEST(ConnectTimeoutTest, ARefusedAttemptIsConnectionRefused) {
    const SocketAddr to = closed_port();
    // Loopback reports the attempt as in progress even here; the refusal
    // wakes the wait with POLLERR and POLLHUP, and the pending error is taken.
    for (const Duration d : {Duration::from_millis(500), Duration::from_secs(u64{1} << 40)}) {
        io::Result<TcpStream> r = TcpStream::connect_timeout(to, d);
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error().kind(), ErrorKind::ConnectionRefused);
    }
}

TEST(ConnectTimeoutTest, AnAttemptThatFailsAtOnceGivesItsOwnErrorEvenWithZero) {
    // The raw outcome of a non-blocking connect to a multicast group.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_NE(fd, -1);
    sockaddr_in raw{};
    raw.sin_family = AF_INET;
    raw.sin_port = htons(80);
    raw.sin_addr.s_addr = inet_addr("224.0.0.1");
    const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&raw), sizeof raw);
    const int raw_error = errno;
    ::close(fd);
    ASSERT_EQ(r, -1);
    if (raw_error == EINPROGRESS) GTEST_SKIP() << "a multicast connect does not fail at once here";
    for (const Duration d : {Duration::from_millis(100), Duration::ZERO}) {
        io::Result<TcpStream> got = TcpStream::connect_timeout(addr("224.0.0.1:80"), d);
        ASSERT_TRUE(got.is_err());
        EXPECT_EQ(got.error().raw_os_error(), Option<i32>(Some(raw_error)));  // ENETUNREACH here
    }
}

TEST(ConnectTimeoutTest, AZeroDurationFailsOnceTheAttemptIsInProgress) {
    TcpListener listener = TcpListener::bind(test::loopback_v4()).unwrap();
    sys::unix::fault::Scope scope;
    sys::unix::fault::record();
    io::Result<TcpStream> r = TcpStream::connect_timeout(listener.local_addr().unwrap(), Duration::ZERO);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(test::render<"{}">(r.error()), "cannot set a 0 duration timeout");
    EXPECT_EQ(sys::unix::fault::count_of(Call::Connect), 1u);
    EXPECT_EQ(sys::unix::fault::count_of(Call::Poll), 0u);
}

TEST(ConnectTimeoutTest, AFullBacklogTimesOut) {
    // A raw listener with a backlog of 0: the second pending connection
    // already waits for room that never comes.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_NE(fd, -1);
    sockaddr_in raw{};
    raw.sin_family = AF_INET;
    raw.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&raw), sizeof raw), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    socklen_t len = sizeof raw;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&raw), &len), 0);
    const SocketAddr at(IpAddr(Ipv4Addr::LOCALHOST), ntohs(raw.sin_port));
    bool timed_out = false;
    for (int i = 0; i < 4 && !timed_out; ++i) {
        io::Result<TcpStream> r = TcpStream::connect_timeout(at, Duration::from_millis(100));
        if (r.is_ok()) continue;  // this one found room in the queue
        EXPECT_EQ(r.error().kind(), ErrorKind::TimedOut);
        EXPECT_EQ(test::render<"{}">(r.error()), "connection timed out");
        timed_out = true;
    }
    EXPECT_TRUE(timed_out);
    ::close(fd);
}

TEST(ConnectTimeoutTest, AHangUpWithoutAPendingErrorIsNeverSuccess) {
    // The attempt is made to look in progress without reaching the kernel;
    // a socket that never connected then polls as hung up, with no error.
    sys::unix::fault::Scope scope;
    sys::unix::fault::fail(Call::Connect, EINPROGRESS);
    io::Result<TcpStream> r = TcpStream::connect_timeout(closed_port(), Duration::from_millis(500));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), ErrorKind::Other);
    EXPECT_EQ(test::render<"{}">(r.error()), "no error set after POLLHUP");
}

TEST(ConnectTimeoutTest, InterruptedWaitsAreRepeated) {
    TcpListener listener = TcpListener::bind(test::loopback_v4()).unwrap();
    sys::unix::fault::Scope scope;
    sys::unix::fault::record();
    sys::unix::fault::fail(Call::Poll, EINTR, 2);
    TcpStream s = TcpStream::connect_timeout(listener.local_addr().unwrap(), Duration::from_millis(500)).unwrap();
    EXPECT_EQ(sys::unix::fault::count_of(Call::Poll), 3u);
    // Another failure of the wait ends the attempt with that error.
    sys::unix::fault::fail(Call::Poll, ENOMEM);
    io::Result<TcpStream> r = TcpStream::connect_timeout(listener.local_addr().unwrap(), Duration::from_millis(500));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(ENOMEM)));
}

TEST(ConnectTimeoutTest, EachWaitIsTheRemainingTimeInMilliseconds) {
    struct Case {
        Duration timeout;
        u64 most, least;
    };
    const Case cases[] = {
        {Duration::from_micros(1500), 1, 1},                  // whole milliseconds, at least 1
        {Duration::from_millis(250), 250, 200},
        {Duration::from_secs(u64{1} << 40), INT_MAX, INT_MAX},  // saturating, capped
        {Duration::MAX, INT_MAX, INT_MAX},
    };
    sys::unix::fault::Scope scope;
    for (const Case& c : cases) {
        sys::unix::fault::record();
        sys::unix::fault::fail(Call::Connect, EINPROGRESS);
        sys::unix::fault::fail(Call::Poll, EINVAL);  // ends the attempt at its first wait
        io::Result<TcpStream> r = TcpStream::connect_timeout(closed_port(), c.timeout);
        ASSERT_TRUE(r.is_err());
        const auto polls = test::records_of(Call::Poll);
        ASSERT_EQ(polls.size(), 1u);
        EXPECT_LE(polls[0].detail, c.most);
        EXPECT_GE(polls[0].detail, c.least);
    }
}

}  // namespace
}  // namespace quon::net
