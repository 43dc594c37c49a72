#include "hosted/net/addr.hpp"

#include "base/fmt/formatter.hpp"
#include "hosted/net/render.hpp"

namespace quon::fmt {

// `pad` writes the text straight to the sink when neither width nor
// precision is set.
Result Impl<net::SocketAddrV4, Display>::fmt(const net::SocketAddrV4& a, Formatter& f) {
    char buf[net::render::SOCKET_V4_MAX];
    const usize n = net::render::socket_v4(a, buf);
    return f.pad(str::from_utf8_unchecked(buf, n));
}

Result Impl<net::SocketAddrV6, Display>::fmt(const net::SocketAddrV6& a, Formatter& f) {
    char buf[net::render::SOCKET_V6_MAX];
    const usize n = net::render::socket_v6(a, buf);
    return f.pad(str::from_utf8_unchecked(buf, n));
}

}  // namespace quon::fmt
