// A write to a closed peer never raises SIGPIPE, whatever the socket came
// from: each case runs in a child with the default disposition, writes
// until the kernel reports the broken pipe, and must exit normally.
#include <csignal>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "hosted/net/tcp.hpp"
#include "hosted/sys/unix/ext/net/stream.hpp"
#include "hosted/net_sock_support.hpp"

namespace quon::net {
namespace {

using io::ErrorKind;

// Writes through `write` until it fails; exits 0 when the failure is
// `BrokenPipe`, 2 on another error, 3 when no write failed. A reset peer
// may report ConnectionReset once before the pipe is broken.
template <class W>
[[noreturn]] void write_until_broken(W&& write) {
    for (int i = 0; i < 2000; ++i) {
        io::Result<usize> r = write();
        if (r.is_ok()) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        const ErrorKind k = r.error().kind();
        if (k == ErrorKind::BrokenPipe) std::_Exit(0);
        if (k != ErrorKind::ConnectionReset) std::_Exit(2);
    }
    std::_Exit(3);
}

void default_sigpipe() { std::signal(SIGPIPE, SIG_DFL); }

[[noreturn]] void new_stream() {
    default_sigpipe();
    test::TcpTrio t;
    { TcpStream gone(static_cast<TcpStream&&>(t.server)); }
    write_until_broken([&] { return t.client.write(test::bytes("data")); });
}

[[noreturn]] void accepted_stream() {
    default_sigpipe();
    test::TcpTrio t;
    { TcpStream gone(static_cast<TcpStream&&>(t.client)); }
    write_until_broken([&] { return t.server.write(test::bytes("data")); });
}

[[noreturn]] void vectored_write() {
    default_sigpipe();
    test::TcpTrio t;
    { TcpStream gone(static_cast<TcpStream&&>(t.server)); }
    const io::IoSlice parts[] = {io::IoSlice(test::bytes("da")), io::IoSlice(test::bytes("ta"))};
    write_until_broken([&] { return t.client.write_vectored(Slice<const io::IoSlice>(parts)); });
}

[[noreturn]] void unix_stream() {
    using sys::unix::ext::net::UnixStream;
    default_sigpipe();
    auto pair = UnixStream::pair().unwrap();
    { UnixStream gone(static_cast<UnixStream&&>(pair.second)); }
    const io::IoSlice parts[] = {io::IoSlice(test::bytes("x"))};
    io::Result<usize> v = pair.first.write_vectored(Slice<const io::IoSlice>(parts));
    if (v.is_ok() || v.error().kind() != ErrorKind::BrokenPipe) std::_Exit(4);
    write_until_broken([&] { return pair.first.write(test::bytes("data")); });
}

[[noreturn]] void after_shutdown() {
    default_sigpipe();
    test::TcpTrio t;
    if (t.client.shutdown(Shutdown::Write).is_err()) std::_Exit(5);
    write_until_broken([&] { return t.client.write(test::bytes("data")); });
}

TEST(SigpipeDeathTest, ANewStreamWritingToAClosedPeer) { EXPECT_EXIT(new_stream(), ::testing::ExitedWithCode(0), ""); }
TEST(SigpipeDeathTest, AnAcceptedStreamWritingToAClosedPeer) {
    EXPECT_EXIT(accepted_stream(), ::testing::ExitedWithCode(0), "");
}
TEST(SigpipeDeathTest, AVectoredWriteToAClosedPeer) { EXPECT_EXIT(vectored_write(), ::testing::ExitedWithCode(0), ""); }
TEST(SigpipeDeathTest, AUnixStreamWritingToAClosedPeer) { EXPECT_EXIT(unix_stream(), ::testing::ExitedWithCode(0), ""); }
TEST(SigpipeDeathTest, AWriteAfterShuttingDownTheWriteHalf) {
    EXPECT_EXIT(after_shutdown(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quon::net
