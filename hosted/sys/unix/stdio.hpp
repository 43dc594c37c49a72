// The platform standard streams: descriptors 0, 1 and 2 reached through
// non-owning `FileDesc` views, so the library never closes them.
//
// The transfers are the `FileDesc` ones, with its byte and buffer clamps.
// Flushing does nothing: nothing is buffered at this level. Standard input
// keeps the zeroing initializer of any reader; the raw wrapper above it
// declares the no-op one (see hosted/io/stdio.hpp).
#pragma once

#include <new>

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/io_slice.hpp"
#include "hosted/io/read.hpp"
#include "hosted/sys/unix/fd.hpp"

namespace quon::sys::unix::stdio {

inline constexpr i32 STDIN_FD = 0;
inline constexpr i32 STDOUT_FD = 1;
inline constexpr i32 STDERR_FD = 2;

// The buffer size of the standard-input reader.
inline constexpr usize STDIN_BUF_SIZE = 8 * 1024;

namespace detail {

// A `FileDesc` over a descriptor the library does not own. The `FileDesc`
// is never destroyed, so the descriptor is never closed; it holds nothing
// but the number, so nothing leaks either. Copying makes another view.
class BorrowedFd {
public:
    explicit BorrowedFd(i32 fd) { ::new (static_cast<void*>(&fd_)) FileDesc(fd); }
    BorrowedFd(const BorrowedFd& other) : BorrowedFd(other.fd_.raw()) {}
    BorrowedFd& operator=(const BorrowedFd& other) {
        ::new (static_cast<void*>(&fd_)) FileDesc(other.fd_.raw());
        return *this;
    }
    ~BorrowedFd() {}

    const FileDesc& get() const { return fd_; }

private:
    union {
        FileDesc fd_;
    };
};

}  // namespace detail

class Stdin {
public:
    static Stdin new_() { return Stdin(); }

    io::Result<usize> read(Slice<u8> buf) const { return fd_.get().read(buf); }
    io::Result<usize> read_vectored(Slice<io::IoSliceMut> bufs) const { return fd_.get().read_vectored(bufs); }
    bool is_read_vectored() const { return true; }
    io::Initializer initializer() const { return io::Initializer::zeroing(); }

private:
    detail::BorrowedFd fd_{STDIN_FD};
};

// Descriptor 1 (`Stdout`) or 2 (`Stderr`): writes go straight to it, and
// flushing has nothing to do.
template <i32 FD>
class OutputStream {
public:
    static OutputStream new_() { return OutputStream(); }

    io::Result<usize> write(Slice<const u8> bytes) const { return fd_.get().write(bytes); }
    io::Result<usize> write_vectored(Slice<const io::IoSlice> bufs) const { return fd_.get().write_vectored(bufs); }
    bool is_write_vectored() const { return true; }
    io::Result<Unit> flush() const { return Ok(); }

private:
    detail::BorrowedFd fd_{FD};
};

using Stdout = OutputStream<STDOUT_FD>;
using Stderr = OutputStream<STDERR_FD>;

// Whether `error` says the descriptor is not open (the `Os` error `EBADF`):
// the standard streams treat that as success.
[[nodiscard]] bool is_ebadf(const io::Error& error);

}  // namespace quon::sys::unix::stdio
