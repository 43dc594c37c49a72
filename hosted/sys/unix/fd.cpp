/*
 * Turns raw descriptor calls into results. A single transfer clamps its length, makes one call and
 * passes the return value straight to `transferred`, before anything else can change the thread's
 * error. The destructor and the move assignment close what is owned, and `MOVED` marks an object
 * that owns nothing, so a descriptor handed on is not closed twice.
 */
#include "hosted/sys/unix/fd.hpp"

#include <cstddef>

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "base/panicking/assert.hpp"
#include "hosted/io/shared.hpp"
#include "hosted/sys/unix/calls/io.hpp"
#include "hosted/sys/unix/cvt.hpp"

namespace quon::sys::unix {

// The buffers of a vectored transfer go to `readv`/`writev` as they are, so
// they must be laid out exactly as the system's `struct iovec`.
struct IovecLayout {
    // The vectored calls `reinterpret_cast` the slice array, so a mismatch in size, alignment or
    // either offset would hand the kernel wrong pointers and lengths.
    static_assert(sizeof(io::IoSlice) == sizeof(iovec) && alignof(io::IoSlice) == alignof(iovec));
    static_assert(offsetof(io::IoSlice, base_) == offsetof(iovec, iov_base));
    static_assert(offsetof(io::IoSlice, len_) == offsetof(iovec, iov_len));
    static_assert(sizeof(io::IoSliceMut) == sizeof(iovec) && alignof(io::IoSliceMut) == alignof(iovec));
    static_assert(offsetof(io::IoSliceMut, base_) == offsetof(iovec, iov_base));
    static_assert(offsetof(io::IoSliceMut, len_) == offsetof(iovec, iov_len));
};

namespace {

usize clamp_len(usize len) { return len < FileDesc::READ_LIMIT ? len : FileDesc::READ_LIMIT; }
// The clamp comes before the cast, so the value always fits an `int`: 1500 buffers become 1024,
// and the other 476 are left for a later call.
int clamp_iov(usize count) { return static_cast<int>(count < FileDesc::MAX_IOV ? count : FileDesc::MAX_IOV); }

// A transfer's byte count, or the thread's error for -1.
io::Result<usize> transferred(isize result) {
    return cvt_check(result).map([](isize n) { return static_cast<usize>(n); });
}

}  // namespace

// Since -1 is also `MOVED`, accepting it would create a live object that looks as if it had been
// moved from.
FileDesc::FileDesc(i32 fd, Location loc) : fd_(fd) { assert_ne(fd, i32{-1}, loc); }

FileDesc& FileDesc::operator=(FileDesc&& other) noexcept {
    // Without this test, self-assignment would close the descriptor and then mark the object as
    // empty.
    if (this != &other) {
        if (fd_ != MOVED) (void)unix::close(fd_);
        fd_ = other.fd_;
        other.fd_ = MOVED;
    }
    return *this;
}

FileDesc::~FileDesc() {
    // The descriptor is released even when close reports an error, so there
    // is nothing a caller could do about one.
    if (fd_ != MOVED) (void)unix::close(fd_);
}

io::Result<usize> FileDesc::read(Slice<u8> buf) const {
    return transferred(unix::read(fd_, buf.data(), clamp_len(buf.len())));
}

io::Result<usize> FileDesc::read_vectored(Slice<io::IoSliceMut> bufs) const {
    return transferred(unix::readv(fd_, reinterpret_cast<const iovec*>(bufs.data()), clamp_iov(bufs.len())));
}

io::Result<usize> FileDesc::read_at(Slice<u8> buf, u64 offset) const {
    // An offset above the largest `i64` turns negative in the cast, and `pread` answers a negative
    // offset with an error.
    return transferred(unix::pread(fd_, buf.data(), clamp_len(buf.len()), static_cast<i64>(offset)));
}

io::Result<usize> FileDesc::read_to_end(Vec<u8>& buf) const { return io::SharedReader(*this).read_to_end(buf); }

io::Result<usize> FileDesc::write(Slice<const u8> bytes) const {
    return transferred(unix::write(fd_, bytes.data(), clamp_len(bytes.len())));
}

io::Result<usize> FileDesc::write_vectored(Slice<const io::IoSlice> bufs) const {
    return transferred(unix::writev(fd_, reinterpret_cast<const iovec*>(bufs.data()), clamp_iov(bufs.len())));
}

io::Result<usize> FileDesc::write_at(Slice<const u8> bytes, u64 offset) const {
    return transferred(unix::pwrite(fd_, bytes.data(), clamp_len(bytes.len()), static_cast<i64>(offset)));
}

io::Result<Unit> FileDesc::set_cloexec() const {
    io::Result<int> r = cvt_check(unix::ioctl(fd_, FIOCLEX));
    if (r.is_err()) return Err(static_cast<io::Error&&>(r.error()));
    return Ok();
}

io::Result<Unit> FileDesc::set_nonblocking(bool nonblocking) const {
    io::Result<int> got = cvt_check(unix::fcntl(fd_, F_GETFL));
    if (got.is_err()) return Err(static_cast<io::Error&&>(got.error()));
    const int previous = got.value();
    // `F_SETFL` replaces the whole set of status flags, so the new value is built from the one
    // just read. Writing `O_NONBLOCK` alone would clear others, such as `O_APPEND`.
    const int next = nonblocking ? (previous | O_NONBLOCK) : (previous & ~O_NONBLOCK);
    if (next == previous) return Ok();
    io::Result<int> set = cvt_check(unix::fcntl(fd_, F_SETFL, next));
    if (set.is_err()) return Err(static_cast<io::Error&&>(set.error()));
    return Ok();
}

io::Result<FileDesc> FileDesc::duplicate() const {
    // Close-on-exec is set by the same call, which leaves no gap where another thread could fork
    // and exec with the copy still inheritable. Both descriptors share one set of status flags, so
    // `set_nonblocking` on either changes both.
    io::Result<int> r = cvt_check(unix::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
    if (r.is_err()) return Err(static_cast<io::Error&&>(r.error()));
    return Ok(FileDesc(r.value()));
}

}  // namespace quon::sys::unix

namespace quon::fmt {

Result Impl<sys::unix::FileDesc, Debug>::fmt(const sys::unix::FileDesc& fd, Formatter& f) {
    // A moved-from object prints as `fd: -1`.
    const i32 raw = fd.raw();
    return f.debug_struct("FileDesc").field("fd", raw).finish();
}

}  // namespace quon::fmt
