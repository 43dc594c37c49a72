/*
 * Opens files and makes the descriptor calls behind `File`, turning failures into `io::Error` and
 * successes into typed results. On opening, the path becomes a C string, the options become flags,
 * and the new descriptor moves into a `FileDesc` that the `File` owns. Calls that report only
 * success or failure go through `cvt_r`, which repeats them while interrupted, and then through
 * `unit_of`, which drops the number. The debug output asks the kernel about the descriptor, so it
 * shows the file as it is open now, not the options it was opened with.
 */
#include "hosted/sys/unix/fs/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "base/num/error.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/sys/unix/calls/fs.hpp"
#include "hosted/sys/unix/calls/io.hpp"
#include "hosted/sys/unix/compat/f_getpath.hpp"
#include "hosted/sys/unix/compat/full_fsync.hpp"
#include "hosted/sys/unix/compat/stat.hpp"
#include "hosted/sys/unix/cvt.hpp"
#include "hosted/sys_common/small_c_string.hpp"

namespace quon::sys::unix::fs {

namespace {

// The integer-conversion error as an error object, so that an `io::Error`
// can carry it.
class ConversionError final : public error::ErrorOf<ConversionError> {
public:
    // A default-made `TryFromIntError` supplies the text here and in both formatters, so the
    // object needs no state of its own.
    str description() const override { return num::description(num::TryFromIntError{}); }
    fmt::Result display(fmt::Formatter& f) const override {
        return fmt::Impl<num::TryFromIntError, fmt::Display>::fmt(num::TryFromIntError{}, f);
    }
    fmt::Result debug(fmt::Formatter& f) const override {
        return fmt::Impl<num::TryFromIntError, fmt::Debug>::fmt(num::TryFromIntError{}, f);
    }
};

[[gnu::cold]] io::Error size_out_of_range() { return io::Error::new_(io::ErrorKind::InvalidInput, ConversionError()); }

// Moves the error out of `r`, so the caller must not use that result again.
io::Result<Unit> unit_of(io::Result<int>&& r) {
    if (r.is_err()) return Err(static_cast<io::Error&&>(r.error()));
    return Ok();
}

}  // namespace

io::Result<File> File::open(path::Path p, const OpenOptions& options) {
    return sys_common::run_path_with_cstr(p, [&](const char* c) { return open_c(c, options); });
}

io::Result<File> File::open_c(const char* p, const OpenOptions& options) {
    io::Result<i32> flags = options.flags();
    if (flags.is_err()) [[unlikely]]
        return Err(static_cast<io::Error&&>(flags.error()));
    // The kernel reads the mode only when the flags contain O_CREAT, and clears the umask bits
    // from it then.
    const u32 mode = options.mode();
    io::Result<int> fd = cvt_r([&] { return unix::open(p, flags.value(), mode); });
    if (fd.is_err()) return Err(static_cast<io::Error&&>(fd.error()));
    return Ok(File(FileDesc(fd.value())));
}

io::Result<FileAttr> File::file_attr() const {
    compat::StatRecord record;
    // The record holds nothing usable until `fstat` has returned 0, so the result is tested before
    // `FileAttr` copies it.
    if (compat::fstat(fd_.raw(), &record) != 0) return Err(io::Error::last_os_error());
    return Ok(FileAttr(record));
}

io::Result<Unit> File::fsync() const {
    return unit_of(cvt_r([&] { return compat::fcntl_full_fsync(fd_.raw()); }));
}

io::Result<Unit> File::datasync() const {
    return unit_of(cvt_r([&] { return compat::fcntl_full_fsync_data(fd_.raw()); }));
}

io::Result<Unit> File::truncate(u64 size) const {
    // 2^63 − 1 is the largest size let through; one more would turn into a negative `i64` in the
    // cast below.
    if (size > u64{0x7FFF'FFFF'FFFF'FFFF}) [[unlikely]]
        return Err(size_out_of_range());
    const i64 length = static_cast<i64>(size);
    return unit_of(cvt_r([&] { return unix::ftruncate(fd_.raw(), length); }));
}

io::Result<u64> File::seek(io::SeekFrom target) const {
    int whence = SEEK_SET;
    i64 offset = 0;
    switch (target.tag()) {
        case io::SeekFrom::Tag::Start:
            whence = SEEK_SET;
            // A start of 2^63 or more becomes a negative offset here; accepting or refusing it is
            // left to `lseek`, whose failure is returned below.
            offset = static_cast<i64>(target.start());
            break;
        case io::SeekFrom::Tag::End:
            whence = SEEK_END;
            offset = target.offset();
            break;
        case io::SeekFrom::Tag::Current:
            whence = SEEK_CUR;
            offset = target.offset();
            break;
    }
    io::Result<i64> n = cvt_check(unix::lseek(fd_.raw(), offset, whence));
    if (n.is_err()) return Err(static_cast<io::Error&&>(n.error()));
    return Ok(static_cast<u64>(n.value()));
}

io::Result<File> File::duplicate() const {
    // Both descriptors refer to one open file description, so they share the position: a seek
    // through one moves the other.
    io::Result<FileDesc> d = fd_.duplicate();
    if (d.is_err()) return Err(static_cast<io::Error&&>(d.error()));
    return Ok(File(static_cast<FileDesc&&>(d.value())));
}

io::Result<Unit> File::set_permissions(FilePermissions perm) const {
    const u32 mode = perm.mode();
    return unit_of(cvt_r([&] { return unix::fchmod(fd_.raw(), mode); }));
}

}  // namespace quon::sys::unix::fs

namespace quon::fmt {

Result Impl<sys::unix::fs::File, Debug>::fmt(const sys::unix::fs::File& file, Formatter& f) {
    namespace compat = sys::unix::compat;
    const i32 fd = file.fd().raw();
    DebugStruct b = f.debug_struct("File");
    b.field("fd", fd);

    char buffer[compat::F_GETPATH_BUFFER] = {};
    // A failed lookup only leaves the field out; formatting goes on. On success the buffer holds a
    // path ending in a 0 byte, which `strlen` relies on.
    if (compat::fcntl_getpath(fd, buffer) != -1) {
        const usize len = __builtin_strlen(buffer);
        const path::PathBuf p(ffi::OsString::from_vec(
            Vec<u8>::from_slice(Slice<const u8>(reinterpret_cast<const u8*>(buffer), len))));
        b.field("path", p);
    }

    const int flags = sys::unix::fcntl(fd, F_GETFL);
    if (flags != -1) {
        bool read = false, write = false, known = true;
        // The access mode is a small number, not a set of independent bits, so it is masked out
        // and compared whole. O_RDWR | O_APPEND, for example, masks to O_RDWR and gives read and
        // write both true; a value matching none of the three leaves both fields out.
        switch (flags & O_ACCMODE) {
            case O_RDONLY: read = true; break;
            case O_WRONLY: write = true; break;
            case O_RDWR: read = write = true; break;
            default: known = false; break;
        }
        if (known) b.field("read", read).field("write", write);
    }
    return b.finish();
}

}  // namespace quon::fmt
