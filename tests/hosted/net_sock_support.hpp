// Test support for the socket suites: loopback addresses on port 0, a
// connected TCP trio, the fault-seam records of one call kind, and raw
// option reads to compare the library's against.
#pragma once

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted/net/addr.hpp"
#include "hosted/net/tcp.hpp"
#include "hosted/net/udp.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "support/string_sink.hpp"

namespace quon::test {

inline net::SocketAddr addr(const char* text) {
    return net::SocketAddr::from_str(str::from_c_str(text)).unwrap();
}
inline net::SocketAddr loopback_v4() { return addr("127.0.0.1:0"); }
inline net::SocketAddr loopback_v6() { return addr("[::1]:0"); }

// Whether [::1]:0 can be bound here; the reason when it cannot.
inline std::string ipv6_unavailable() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd == -1) return "no IPv6 sockets: " + std::to_string(errno);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const int r = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int e = errno;
    ::close(fd);
    if (r == 0) return "";
    return std::string("binding [::1]:0 fails: ") + (e == EADDRNOTAVAIL ? "EADDRNOTAVAIL" : e == EAFNOSUPPORT ? "EAFNOSUPPORT" : std::to_string(e));
}

// A listener, a client connected to it, and the accepted end.
struct TcpTrio {
    explicit TcpTrio(net::SocketAddr where = loopback_v4())
        : listener(net::TcpListener::bind(where).unwrap()),
          client(net::TcpStream::connect(listener.local_addr().unwrap()).unwrap()),
          server(listener.accept().unwrap().stream) {}
    net::TcpListener listener;
    net::TcpStream client;
    net::TcpStream server;
};

// A literal's bytes, without its terminator; the view never dangles.
template <usize N>
Slice<const u8> bytes(const char (&literal)[N]) {
    return Slice<const u8>(reinterpret_cast<const u8*>(literal), N - 1);
}
inline Slice<const u8> bytes(const std::string& s) {
    return Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size());
}
inline std::string text(Slice<const u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }

// The records of one call kind, oldest first.
inline std::vector<sys::unix::fault::Record> records_of(sys::unix::fault::Call call) {
    usize n = 0;
    const sys::unix::fault::Record* r = sys::unix::fault::records(n);
    std::vector<sys::unix::fault::Record> out;
    for (usize i = 0; i < n; ++i)
        if (r[i].call == call) out.push_back(r[i]);
    return out;
}
inline std::vector<sys::unix::fault::Call> call_sequence() {
    usize n = 0;
    const sys::unix::fault::Record* r = sys::unix::fault::records(n);
    std::vector<sys::unix::fault::Call> out;
    for (usize i = 0; i < n; ++i) out.push_back(r[i].call);
    return out;
}

inline int raw_int_option(int fd, int level, int option) {
    int v = -12345;
    socklen_t len = sizeof v;
    EXPECT_EQ(::getsockopt(fd, level, option, &v, &len), 0);
    EXPECT_EQ(len, sizeof v);
    return v;
}

inline bool cloexec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

template <class T>
std::string debug(const T& value) {
    return render<"{:?}">(value);
}

inline Option<i32> os_code(const io::Error& e) { return e.raw_os_error(); }

}  // namespace quon::test
