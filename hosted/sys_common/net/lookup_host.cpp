/*
 * Turns "host:port" text into a resolver query and walks the answer. `from_str` splits the text
 * and passes the parts to `from`, which stores the resolver's list with the port; `next` then
 * moves a cursor along that list while a second pointer keeps its head for release.
 */
#include "hosted/sys_common/net/lookup_host.hpp"

#include "hosted/sys/unix/net/consts.hpp"

#include "base/num/from_str_radix.hpp"
#include "hosted/ffi/c_str.hpp"
#include "hosted/sys/unix/net/gai.hpp"
#include "hosted/sys/unix/net/try.hpp"
#include "hosted/sys_common/net/sockaddr.hpp"

namespace quon::sys_common::net {

io::Result<HostPort> split_host_port(str text) {
    // The length doubles as "no colon found", since no index can equal it.
    usize colon = text.len();
    // `i` is one past the byte tested, so the unsigned counter can stop at 0. "[::1]:80" splits at
    // index 5, giving the host "[::1]", brackets kept, and port 80.
    for (usize i = text.len(); i > 0; --i)
        if (text.data()[i - 1] == ':') {
            colon = i - 1;
            break;
        }
    if (colon == text.len()) return Err(io::Error::new_(io::ErrorKind::InvalidInput, "invalid socket address"));
    // ':' is one byte, so both sides are character boundaries.
    const Result<u16, num::ParseIntError> port = num::from_str<u16>(text.slice_unchecked(colon + 1, text.len()));
    if (port.is_err()) return Err(io::Error::new_(io::ErrorKind::InvalidInput, "invalid port value"));
    return Ok(HostPort{text.slice_unchecked(0, colon), port.value()});
}

io::Result<LookupHost> LookupHost::from(str host, u16 port) {
    Result<ffi::CString, ffi::NulError> name = ffi::CString::new_(host);
    if (name.is_err()) [[unlikely]]
        return Err(io::from(static_cast<ffi::NulError&&>(name.error())));
    c::addrinfo hints{};
    hints.ai_socktype = c::SOCK_STREAM;
    c::addrinfo* list = nullptr;
    const int code = sys::unix::net::getaddrinfo(name.value().as_ptr(), &hints, &list);
    (void)QUON_NET_TRY(sys::unix::net::cvt_gai(code));
    return Ok(LookupHost(list, port));
}

io::Result<LookupHost> LookupHost::from_str(str text) {
    const HostPort split = QUON_NET_TRY(split_host_port(text));
    return from(split.host, split.port);
}

LookupHost::~LookupHost() {
    // Frees from the head, as `cur_` has moved on and is null after a full iteration.
    if (original_ != nullptr) sys::unix::net::freeaddrinfo(original_);
}

Option<quon::net::SocketAddr> LookupHost::next() {
    while (cur_ != nullptr) {
        const c::addrinfo* entry = cur_;
        // Advanced before the conversion, so that `continue` cannot meet the same entry again.
        cur_ = entry->ai_next;
        io::Result<quon::net::SocketAddr> addr = sockaddr_to_addr(entry->ai_addr, entry->ai_addrlen);
        if (addr.is_err()) continue;  // another family
        quon::net::SocketAddr found = addr.value();
        // The query named no service, so the port has to come from here.
        found.set_port(port_);
        return Some(found);
    }
    return None;
}

}  // namespace quon::sys_common::net
