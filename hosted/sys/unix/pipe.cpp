#include "hosted/sys/unix/pipe.hpp"

#include <fcntl.h>
#include <poll.h>

#include "hosted/sys/unix/calls/net.hpp"
#include "hosted/sys/unix/calls/process.hpp"
#include "hosted/sys/unix/cvt.hpp"

namespace quon::sys::unix {

io::Result<PipePair> anon_pipe() {
    int fds[2];
    io::Result<int> made = cvt_check(unix::pipe2(fds, O_CLOEXEC));
    if (made.is_err()) return Err(static_cast<io::Error&&>(made.error()));
    return Ok(PipePair{AnonPipe(FileDesc(fds[0])), AnonPipe(FileDesc(fds[1]))});
}

namespace {

bool would_block(const io::Error& e) { return e.kind() == io::ErrorKind::WouldBlock; }

// Reads what `pipe` holds now. True when it reached the end of the stream.
io::Result<bool> drain(const FileDesc& pipe, Vec<u8>& out) {
    io::Result<usize> r = pipe.read_to_end(out);
    if (r.is_ok()) return Ok(true);
    if (would_block(r.error())) return Ok(false);
    return Err(static_cast<io::Error&&>(r.error()));
}

// `done` reached its end: the other is read to its end blocking.
io::Result<Unit> finish(const FileDesc& rest, Vec<u8>& out) {
    io::Result<Unit> blocking = rest.set_nonblocking(false);
    if (blocking.is_err()) return blocking;
    io::Result<usize> r = rest.read_to_end(out);
    if (r.is_err()) return Err(static_cast<io::Error&&>(r.error()));
    return Ok();
}

}  // namespace

io::Result<Unit> read2(AnonPipe p1, Vec<u8>& out1, AnonPipe p2, Vec<u8>& out2) {
    const FileDesc& a = p1.fd();
    const FileDesc& b = p2.fd();
    io::Result<Unit> na = a.set_nonblocking(true);
    if (na.is_err()) return na;
    io::Result<Unit> nb = b.set_nonblocking(true);
    if (nb.is_err()) return nb;

    ::pollfd fds[2] = {{a.raw(), POLLIN, 0}, {b.raw(), POLLIN, 0}};
    for (;;) {
        io::Result<int> polled = cvt_r([&] { return unix::poll(fds, 2, -1); });
        if (polled.is_err()) return Err(static_cast<io::Error&&>(polled.error()));
        // A drained pipe whose writer has gone reports POLLHUP alone: any
        // event bit means "read it".
        if (fds[0].revents != 0) {
            io::Result<bool> ended = drain(a, out1);
            if (ended.is_err()) return Err(static_cast<io::Error&&>(ended.error()));
            if (ended.value()) return finish(b, out2);
        }
        if (fds[1].revents != 0) {
            io::Result<bool> ended = drain(b, out2);
            if (ended.is_err()) return Err(static_cast<io::Error&&>(ended.error()));
            if (ended.value()) return finish(a, out1);
        }
    }
}

}  // namespace quon::sys::unix
