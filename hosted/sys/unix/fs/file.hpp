// The platform side of an open file: one owned descriptor and the calls made
// on it.
//
// Transfers are const, as on `FileDesc`: the kernel keeps the position, so a
// shared reference reads, writes and seeks as well as the owner.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/panic/location.hpp"
#include "base/slice/slice.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/io_slice.hpp"
#include "hosted/io/read.hpp"
#include "hosted/io/seek.hpp"
#include "hosted/path/path.hpp"
#include "hosted/sys/unix/fd.hpp"
#include "hosted/sys/unix/fs/file_attr.hpp"
#include "hosted/sys/unix/fs/open_options.hpp"

namespace quon::sys::unix::fs {

class File {
public:
    explicit File(FileDesc&& fd) : fd_(static_cast<FileDesc&&>(fd)) {}
    // Takes ownership of `fd`; −1 fails the `FileDesc` assertion.
    static File from_raw_fd(i32 fd, Location loc = Location::caller()) { return File(FileDesc(fd, loc)); }

    // The path, converted to a C string first (a 0 byte fails with
    // "data provided contains a nul byte" before any call), opened with the
    // flags of `options` (EINVAL, with no call, for an invalid set) and
    // their creation mode; `open` is repeated while it is interrupted.
    static io::Result<File> open(path::Path p, const OpenOptions& options);
    // The same for a path that already is a C string.
    static io::Result<File> open_c(const char* p, const OpenOptions& options);

    // `fstat`.
    io::Result<FileAttr> file_attr() const;
    // All data and metadata, resp. the data, to the device; repeated while
    // interrupted.
    io::Result<Unit> fsync() const;
    io::Result<Unit> datasync() const;
    // `ftruncate`, repeated while interrupted. A size beyond the signed
    // 64-bit range is `InvalidInput` carrying the integer-conversion error,
    // with no call.
    io::Result<Unit> truncate(u64 size) const;

    io::Result<usize> read(Slice<u8> buf) const { return fd_.read(buf); }
    io::Result<usize> read_vectored(Slice<io::IoSliceMut> bufs) const { return fd_.read_vectored(bufs); }
    bool is_read_vectored() const { return true; }
    io::Result<usize> read_at(Slice<u8> buf, u64 offset) const { return fd_.read_at(buf, offset); }
    io::Initializer initializer() const { return io::Initializer::nop(); }
    io::Result<usize> write(Slice<const u8> bytes) const { return fd_.write(bytes); }
    io::Result<usize> write_vectored(Slice<const io::IoSlice> bufs) const { return fd_.write_vectored(bufs); }
    bool is_write_vectored() const { return true; }
    io::Result<usize> write_at(Slice<const u8> bytes, u64 offset) const { return fd_.write_at(bytes, offset); }
    // Nothing is buffered here.
    io::Result<Unit> flush() const { return Ok(); }
    // `lseek` from the start, the end or the current position; the new
    // position.
    io::Result<u64> seek(io::SeekFrom target) const;

    // A close-on-exec duplicate of the descriptor.
    io::Result<File> duplicate() const;
    // `fchmod`, repeated while interrupted.
    io::Result<Unit> set_permissions(FilePermissions perm) const;

    const FileDesc& fd() const { return fd_; }
    FileDesc into_fd() && { return static_cast<FileDesc&&>(fd_); }

private:
    FileDesc fd_;
};

}  // namespace quon::sys::unix::fs

namespace quon::fmt {

// File { fd: 3, path: "/tmp/f", read: true, write: false }: the path when
// the system can tell it, read and write when the access mode is known.
template <>
struct Impl<sys::unix::fs::File, Debug> {
    static Result fmt(const sys::unix::fs::File& file, Formatter& f);
};

}  // namespace quon::fmt
