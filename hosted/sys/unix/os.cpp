/*
 * Translates system error numbers for the rest of the library, into message text or into a
 * portable io::ErrorKind, and ends the process on request. It keeps no state, and the number is
 * always passed in by the caller.
 */
#include "hosted/sys/unix/os.hpp"

#include <cerrno>
#include <cstdlib>

#include "base/panicking/entry.hpp"
#include "base/str/validation.hpp"
#include "hosted/sys/unix/calls/os.hpp"

namespace quon::sys::unix {

String error_string(i32 code) {
    char buffer[128] = {};
    if (sys::unix::strerror_r(code, buffer, sizeof buffer) < 0) panicking::panic("strerror_r failure");
    // The message is as long as its first 0 byte says; the rest of the buffer is ignored.
    const usize len = __builtin_strlen(buffer);
    const u8* bytes = reinterpret_cast<const u8*>(buffer);
    return String::from(text::from_utf8(Slice<const u8>(bytes, len)).unwrap());
}

io::ErrorKind decode_error_kind(i32 code) {
    using io::ErrorKind;
    switch (code) {
        case EPERM:
        case EACCES: return ErrorKind::PermissionDenied;
        case ENOENT: return ErrorKind::NotFound;
        // Socket::connect_timeout relies on this kind to resume its poll after a signal.
        case EINTR: return ErrorKind::Interrupted;
        case EEXIST: return ErrorKind::AlreadyExists;
        case EINVAL: return ErrorKind::InvalidInput;
        case EPIPE: return ErrorKind::BrokenPipe;
        case EAGAIN: return ErrorKind::WouldBlock;  // EWOULDBLOCK is the same number
        case EADDRINUSE: return ErrorKind::AddrInUse;
        case EADDRNOTAVAIL: return ErrorKind::AddrNotAvailable;
        case ECONNABORTED: return ErrorKind::ConnectionAborted;
        case ECONNRESET: return ErrorKind::ConnectionReset;
        case ENOTCONN: return ErrorKind::NotConnected;
        case ETIMEDOUT: return ErrorKind::TimedOut;
        case ECONNREFUSED: return ErrorKind::ConnectionRefused;
        // Numbers that end up here can be told apart only by their raw value, as connect_timeout
        // does for EINPROGRESS.
        default: return ErrorKind::Other;
    }
}

void abort_internal() { std::abort(); }

}  // namespace quon::sys::unix
