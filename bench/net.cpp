// TCP over loopback and name resolution, against the raw calls.
//
//   tcp_throughput   1 GiB from one thread to another in 64 KiB pieces:
//                    `write_all` and `read` of `TcpStream` against `send`
//                    and `recv` loops; CPU time of the whole process.
//   connect_accept   a connect, its accept and both closes against a
//                    listener that stays open.
//   lookup_host      "localhost" through `LookupHost` (resolve, walk, free)
//                    against `getaddrinfo` plus `freeaddrinfo`.
// Iteration counts are fixed and small: each throughput iteration moves a
// gigabyte, and every connection leaves a closed socket behind in the kernel.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "hosted/net/tcp.hpp"
#include "hosted/sys_common/net/lookup_host.hpp"

namespace {

using quon::u8;
using quon::usize;

// Has to be a whole multiple of PIECE (16384 pieces here): the writer sends full pieces, and any
// excess over TOTAL would stay in the socket for the next iteration.
constexpr usize TOTAL = usize{1} << 30;
constexpr usize PIECE = usize{64} << 10;

// Port 0 lets the kernel pick a free port, so callers must ask the bound listener for its real
// address before connecting.
quon::net::SocketAddr loopback() {
    return quon::net::SocketAddr(quon::net::IpAddr(quon::net::Ipv4Addr::LOCALHOST), 0);
}

void tcp_throughput_quon(benchmark::State& state) {
    quon::net::TcpListener listener = quon::net::TcpListener::bind(loopback()).unwrap();
    // Connecting before accepting works on one thread because the kernel completes the handshake
    // into the listener's queue; accept then takes the finished connection from there.
    quon::net::TcpStream sender = quon::net::TcpStream::connect(listener.local_addr().unwrap()).unwrap();
    quon::net::TcpStream receiver = static_cast<quon::net::TcpAccepted&&>(listener.accept().unwrap()).stream;
    // Separate buffers, since the writer thread reads one while this thread fills the other.
    std::vector<u8> out(PIECE, 'q'), in(PIECE);
    for (auto _ : state) {
        // Sending needs its own thread: with nobody reading, a blocking write would stall once the
        // socket buffers filled. The lambda captures by reference, so it must be joined before the
        // iteration ends.
        std::thread writer([&] {
            for (usize sent = 0; sent < TOTAL; sent += PIECE)
                if (sender.write_all(quon::Slice<const u8>(out.data(), PIECE)).is_err()) std::abort();
        });
        usize got = 0;
        while (got < TOTAL) {
            // A read may return less than a piece, so bytes are counted rather than calls. Zero
            // means the stream has ended, and looping on would never reach TOTAL.
            quon::io::Result<usize> n = receiver.read(quon::Slice<u8>(in.data(), PIECE));
            if (n.is_err() || n.value() == 0) std::abort();
            got += n.value();
        }
        writer.join();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TOTAL));
}

// Plain descriptors with no destructor; whoever receives them closes all three.
struct RawTrio {
    int listener, sender, receiver;
};

// Builds the same connected pair as the quon case, from raw calls. A failed socket() is not tested
// on its own: the -1 makes the following bind or connect fail, which aborts.
RawTrio raw_trio() {
    RawTrio t{};
    t.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The zeroed sin_port asks for any free port. getsockname then overwrites the address with the
    // port actually assigned, and the connect below relies on that.
    if (::bind(t.listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(t.listener, 128) != 0 ||
        ::getsockname(t.listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        std::abort();
    t.sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(t.sender, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    // Close-on-exec is requested again because an accepted socket does not inherit it from the
    // listener on Linux.
    t.receiver = ::accept4(t.listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (t.receiver == -1) std::abort();
    return t;
}

void tcp_throughput_libc(benchmark::State& state) {
    const RawTrio t = raw_trio();
    std::vector<u8> out(PIECE, 'q'), in(PIECE);
    for (auto _ : state) {
        std::thread writer([&] {
            for (usize sent = 0; sent < TOTAL; sent += PIECE)
                for (usize done = 0; done < PIECE;) {
                    // send may take only part of the piece, so the inner loop resumes at `done`.
                    // MSG_NOSIGNAL turns a broken connection into an error return instead of a
                    // SIGPIPE that would kill the process.
                    const ssize_t n = ::send(t.sender, out.data() + done, PIECE - done, MSG_NOSIGNAL);
                    if (n <= 0) std::abort();
                    done += static_cast<usize>(n);
                }
        });
        usize got = 0;
        while (got < TOTAL) {
            const ssize_t n = ::recv(t.receiver, in.data(), PIECE, 0);
            if (n <= 0) std::abort();
            got += static_cast<usize>(n);
        }
        // By now all of TOTAL has been received, so the writer is at its end. Destroying a thread
        // that is still joinable would terminate the program.
        writer.join();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TOTAL));
    ::close(t.sender);
    ::close(t.receiver);
    ::close(t.listener);
}

// One thread plays both ends in turn: connect returns once the connection is queued at the
// listener, and accept then finds it waiting.
void connect_accept_quon(benchmark::State& state) {
    quon::net::TcpListener listener = quon::net::TcpListener::bind(loopback()).unwrap();
    const quon::net::SocketAddr at = listener.local_addr().unwrap();
    for (auto _ : state) {
        quon::net::TcpStream client = quon::net::TcpStream::connect(at).unwrap();
        quon::net::TcpAccepted server = listener.accept().unwrap();
        benchmark::DoNotOptimize(server.addr);
        // Both close here, the accepted end first.
    }
}

void connect_accept_libc(benchmark::State& state) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const int one = 1;
    // SO_REUSEADDR affects only a later bind, so it has to be set first.
    if (::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 128) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        std::abort();
    for (auto _ : state) {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client == -1 || ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
        // The peer address is requested so that this side does the same work as the quon accept,
        // which delivers one as well. accept4 overwrites peer_len with the actual size, so it is
        // reset for each call.
        sockaddr_storage peer{};
        socklen_t peer_len = sizeof peer;
        const int server = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
        if (server == -1) std::abort();
        benchmark::DoNotOptimize(peer);
        ::close(server);
        ::close(client);
    }
    ::close(listener);
}

void lookup_host_quon(benchmark::State& state) {
    for (auto _ : state) {
        // Constructed inside the loop, so that resolving and releasing the results are both timed
        // along with the walk.
        quon::sys_common::net::LookupHost l = quon::sys_common::net::LookupHost::from("localhost", 80).unwrap();
        for (quon::Option<quon::net::SocketAddr> a = l.next(); a.is_some(); a = l.next()) benchmark::DoNotOptimize(a);
    }
}

void lookup_host_libc(benchmark::State& state) {
    addrinfo hints{};
    // Without a socket type, getaddrinfo may list the same address once for each type. The family
    // stays unspecified, which admits both IPv4 and IPv6 results.
    hints.ai_socktype = SOCK_STREAM;
    for (auto _ : state) {
        addrinfo* list = nullptr;
        if (::getaddrinfo("localhost", nullptr, &hints, &list) != 0) std::abort();
        for (const addrinfo* e = list; e != nullptr; e = e->ai_next) benchmark::DoNotOptimize(e->ai_addr);
        ::freeaddrinfo(list);
    }
}

}  // namespace

// CPU time normally covers only the thread running the benchmark; measuring the whole process adds
// the writer thread's share, and the reported byte rate is based on that total.
BENCHMARK(tcp_throughput_quon)->Name("tcp_throughput/quon")->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(tcp_throughput_libc)->Name("tcp_throughput/libc")->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(connect_accept_quon)->Name("connect_accept/quon")->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(connect_accept_libc)->Name("connect_accept/libc")->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(lookup_host_quon)->Name("lookup_host/quon")->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(lookup_host_libc)->Name("lookup_host/libc")->Iterations(2000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
