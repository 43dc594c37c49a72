// `File`: an open file, owning its descriptor, and `FileRef`, a shared
// reference to one as a stream.
//
// A file reads, writes and seeks through the `io` interfaces as an owner
// (`File` itself) and through a shared reference (`FileRef`): the kernel
// keeps the position, so neither needs exclusive access. Reads only write
// into the buffer they are given (no-op initialisation). Dropping a file
// closes its descriptor.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/panic/location.hpp"
#include "base/slice/slice.hpp"
#include "hosted/fs/as_path.hpp"
#include "hosted/fs/metadata.hpp"
#include "hosted/fs/open_options.hpp"
#include "hosted/fs/permissions.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/read.hpp"
#include "hosted/io/seek.hpp"
#include "hosted/io/write.hpp"
#include "hosted/sys/unix/fs/file.hpp"

namespace quon::fs {

class File final : public io::Read, public io::Write, public io::Seek {
public:
    explicit File(sys::unix::fs::File&& inner) : inner_(static_cast<sys::unix::fs::File&&>(inner)) {}

    // Read only.
    [[nodiscard]] static io::Result<File> open(AsPath p);
    // Write, create and truncate.
    [[nodiscard]] static io::Result<File> create(AsPath p);

    // Takes ownership of `fd`; −1 panics with the descriptor assertion.
    static File from_raw_fd(i32 fd, Location loc = Location::caller()) {
        return File(sys::unix::fs::File::from_raw_fd(fd, loc));
    }
    i32 as_raw_fd() const { return inner_.fd().raw(); }
    // Gives the descriptor up; nothing is closed.
    [[nodiscard]] i32 into_raw_fd() && { return static_cast<sys::unix::fs::File&&>(inner_).into_fd().into_raw(); }

    // Data and metadata, resp. the data, to the device.
    [[nodiscard]] io::Result<Unit> sync_all() const { return inner_.fsync(); }
    [[nodiscard]] io::Result<Unit> sync_data() const { return inner_.datasync(); }
    // Cuts or extends the file to `size` bytes (`InvalidInput` beyond the
    // signed 64-bit range).
    [[nodiscard]] io::Result<Unit> set_len(u64 size) const { return inner_.truncate(size); }
    [[nodiscard]] io::Result<Metadata> metadata() const;
    // A second handle on the same open file (shared position), close-on-exec.
    [[nodiscard]] io::Result<File> try_clone() const;
    [[nodiscard]] io::Result<Unit> set_permissions(Permissions perm) const {
        return inner_.set_permissions(perm.as_inner());
    }

    // Platform extension: transfers at an offset, leaving the position alone.
    [[nodiscard]] io::Result<usize> read_at(Slice<u8> buf, u64 offset) const { return inner_.read_at(buf, offset); }
    [[nodiscard]] io::Result<usize> write_at(Slice<const u8> bytes, u64 offset) const {
        return inner_.write_at(bytes, offset);
    }

    io::Result<usize> read(Slice<u8> buf) override { return inner_.read(buf); }
    io::Result<usize> read_vectored(Slice<io::IoSliceMut> bufs) override { return inner_.read_vectored(bufs); }
    bool is_read_vectored() const override { return true; }
    io::Initializer initializer() const override { return io::Initializer::nop(); }

    io::Result<usize> write(Slice<const u8> bytes) override { return inner_.write(bytes); }
    io::Result<usize> write_vectored(Slice<const io::IoSlice> bufs) override { return inner_.write_vectored(bufs); }
    bool is_write_vectored() const override { return true; }
    // Nothing is buffered.
    io::Result<Unit> flush() override { return Ok(); }

    io::Result<u64> seek(io::SeekFrom target) override { return inner_.seek(target); }

    const sys::unix::fs::File& as_inner() const { return inner_; }

private:
    sys::unix::fs::File inner_;
};

// A shared reference to a file as a stream: reads, writes and seeks move the
// one position of the open file, as the owner's would. The file must outlive
// the reference.
class FileRef final : public io::Read, public io::Write, public io::Seek {
public:
    FileRef(const File& file) : file_(&file.as_inner()) {}  // NOLINT: a reference is taken implicitly

    io::Result<usize> read(Slice<u8> buf) override { return file_->read(buf); }
    io::Result<usize> read_vectored(Slice<io::IoSliceMut> bufs) override { return file_->read_vectored(bufs); }
    bool is_read_vectored() const override { return true; }
    io::Initializer initializer() const override { return io::Initializer::nop(); }

    io::Result<usize> write(Slice<const u8> bytes) override { return file_->write(bytes); }
    io::Result<usize> write_vectored(Slice<const io::IoSlice> bufs) override { return file_->write_vectored(bufs); }
    bool is_write_vectored() const override { return true; }
    io::Result<Unit> flush() override { return Ok(); }

    io::Result<u64> seek(io::SeekFrom target) override { return file_->seek(target); }

private:
    const sys::unix::fs::File* file_;
};

}  // namespace quon::fs

namespace quon::fmt {

// File { fd: 3, path: "/tmp/f", read: true, write: false }
template <>
struct Impl<fs::File, Debug> {
    static Result fmt(const fs::File& file, Formatter& f) { return Impl<sys::unix::fs::File, Debug>::fmt(file.as_inner(), f); }
};

}  // namespace quon::fmt
