// Anonymous pipes for child streams and the exec-status report, and the
// single-threaded reader that drains two pipes of one child.
#pragma once

#include "base/core/types.hpp"
#include "base/result/result.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/io_slice.hpp"
#include "hosted/sys/unix/fd.hpp"

namespace quon::sys::unix {

// One end of an anonymous pipe.
class AnonPipe {
public:
    explicit AnonPipe(FileDesc&& fd) : fd_(static_cast<FileDesc&&>(fd)) {}
    AnonPipe(AnonPipe&&) = default;
    AnonPipe& operator=(AnonPipe&&) = default;

    io::Result<usize> read(Slice<u8> buf) const { return fd_.read(buf); }
    io::Result<usize> read_vectored(Slice<io::IoSliceMut> bufs) const { return fd_.read_vectored(bufs); }
    io::Result<usize> read_to_end(Vec<u8>& buf) const { return fd_.read_to_end(buf); }
    io::Result<usize> write(Slice<const u8> bytes) const { return fd_.write(bytes); }
    io::Result<usize> write_vectored(Slice<const io::IoSlice> bufs) const { return fd_.write_vectored(bufs); }

    const FileDesc& fd() const { return fd_; }
    FileDesc into_fd() && { return static_cast<FileDesc&&>(fd_); }

private:
    FileDesc fd_;
};

struct PipePair {
    AnonPipe read;
    AnonPipe write;
};

// Both ends are close-on-exec from the moment they exist, so a child spawned
// by another thread meanwhile cannot inherit them.
[[nodiscard]] io::Result<PipePair> anon_pipe();

// Reads both pipes to their ends into `out1` and `out2`, in one thread,
// whichever is ready first; both are closed on return.
[[nodiscard]] io::Result<Unit> read2(AnonPipe p1, Vec<u8>& out1, AnonPipe p2, Vec<u8>& out2);

}  // namespace quon::sys::unix
