// `FileDesc`: the owned file descriptor beneath files, pipes, sockets and the
// standard streams.
//
// A `FileDesc` holds one open descriptor and closes it when it dies. It moves
// but never copies; duplicating is the explicit `duplicate`. A single
// transfer passes at most `READ_LIMIT` bytes, a vectored one at most
// `MAX_IOV` buffers; a larger request is cut silently and the caller sees a
// short count. No call is repeated on `Interrupted` at this level: the
// provided loops of the stream interfaces do that.
//
// The transfers are const: the kernel keeps the descriptor's position, so a
// shared reference reads as well as the owner. `io::SharedReader<FileDesc>`
// presents either as an `io::Read` (with no-op initialisation).
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/panic/location.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/io_slice.hpp"
#include "hosted/io/read.hpp"

namespace quon::sys::unix {

class FileDesc {
public:
    // The most bytes one read or write passes to the system: the largest
    // 32-bit signed value minus one.
    static constexpr usize READ_LIMIT = 0x7FFF'FFFE;
    // The most buffers one vectored call passes.
    static constexpr usize MAX_IOV = 1024;

    // Takes ownership of `fd`. Panics with the inequality assertion ("left"
    // and "right" both -1) when `fd` is -1.
    explicit FileDesc(i32 fd, Location loc = Location::caller());
    // The same, under the library's name for it.
    static FileDesc new_(i32 fd, Location loc = Location::caller()) { return FileDesc(fd, loc); }

    FileDesc(FileDesc&& other) noexcept : fd_(other.fd_) { other.fd_ = MOVED; }
    FileDesc& operator=(FileDesc&& other) noexcept;
    FileDesc(const FileDesc&) = delete;
    FileDesc& operator=(const FileDesc&) = delete;
    // Closes the descriptor (non-cancellable close); a failure is not reported.
    ~FileDesc();

    // The descriptor; ownership stays here.
    i32 raw() const { return fd_; }
    i32 as_inner() const { return fd_; }
    // The descriptor; ownership passes to the caller and nothing is closed.
    [[nodiscard]] i32 into_raw() && {
        const i32 fd = fd_;
        fd_ = MOVED;
        return fd;
    }

    io::Result<usize> read(Slice<u8> buf) const;
    io::Result<usize> read_vectored(Slice<io::IoSliceMut> bufs) const;
    bool is_read_vectored() const { return true; }
    // At `offset` from the start, leaving the position alone (`pread`).
    io::Result<usize> read_at(Slice<u8> buf, u64 offset) const;
    // Appends everything up to the end of the stream; see `io::Read::read_to_end`.
    io::Result<usize> read_to_end(Vec<u8>& buf) const;
    // Reads only write into the buffer they are given.
    io::Initializer initializer() const { return io::Initializer::nop(); }

    io::Result<usize> write(Slice<const u8> bytes) const;
    io::Result<usize> write_vectored(Slice<const io::IoSlice> bufs) const;
    bool is_write_vectored() const { return true; }
    // At `offset` from the start, leaving the position alone (`pwrite`).
    io::Result<usize> write_at(Slice<const u8> bytes, u64 offset) const;

    // Marks the descriptor close-on-exec (`ioctl(FIOCLEX)`).
    io::Result<Unit> set_cloexec() const;
    // Sets or clears `O_NONBLOCK`; the flags are written only when they change.
    io::Result<Unit> set_nonblocking(bool nonblocking) const;
    // A new descriptor for the same open file: the lowest free number,
    // close-on-exec from the start.
    io::Result<FileDesc> duplicate() const;

private:
    // The value left behind by a move or `into_raw`: nothing to close. A
    // live `FileDesc` never holds it.
    static constexpr i32 MOVED = -1;

    i32 fd_;
};

}  // namespace quon::sys::unix

namespace quon::fmt {

// `FileDesc { fd: 3 }`.
template <>
struct Impl<sys::unix::FileDesc, Debug> {
    static Result fmt(const sys::unix::FileDesc& fd, Formatter& f);
};

}  // namespace quon::fmt
