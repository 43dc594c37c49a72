// The platform side of file metadata: the kernel's record of a file
// (`FileAttr`), its permission bits (`FilePermissions`) and its type
// (`FileType`).
//
// Permissions and type both hold the 16-bit mode: the file-type bits under
// the mask 0xf000, the permission bits below.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "hosted/io/error.hpp"
#include "hosted/sys/unix/compat/stat.hpp"
#include "hosted/time/system_time.hpp"

namespace quon::sys::unix::fs {

class FilePermissions {
public:
    // The write bits of owner, group and others.
    static constexpr u16 WRITE_BITS = 0222;

    // Keeps the low 16 bits.
    static FilePermissions from_mode(u32 mode) { return FilePermissions(static_cast<u16>(mode)); }

    // None of the write bits is set.
    bool readonly() const { return (mode_ & WRITE_BITS) == 0; }
    // Clears all write bits, or sets all of them (owner, group and others).
    void set_readonly(bool readonly) {
        if (readonly)
            mode_ = static_cast<u16>(mode_ & ~WRITE_BITS);
        else
            mode_ = static_cast<u16>(mode_ | WRITE_BITS);
    }
    u32 mode() const { return mode_; }
    // Keeps the low 16 bits.
    void set_mode(u32 mode) { mode_ = static_cast<u16>(mode); }

    friend bool operator==(FilePermissions, FilePermissions) = default;

private:
    explicit FilePermissions(u16 mode) : mode_(mode) {}

    u16 mode_;
};

class FileType {
public:
    static constexpr u16 TYPE_MASK = 0xf000;
    static constexpr u16 DIRECTORY = 0x4000;
    static constexpr u16 REGULAR = 0x8000;
    static constexpr u16 SYMLINK = 0xA000;
    static constexpr u16 BLOCK_DEVICE = 0x6000;
    static constexpr u16 CHAR_DEVICE = 0x2000;
    static constexpr u16 FIFO = 0x1000;
    static constexpr u16 SOCKET = 0xC000;

    // The type bits of `mode`; the rest is kept but never consulted.
    static FileType from_mode(u16 mode) { return FileType(mode); }

    // The type bits equal `type`.
    bool is(u16 type) const { return (mode_ & TYPE_MASK) == type; }
    bool is_dir() const { return is(DIRECTORY); }
    bool is_file() const { return is(REGULAR); }
    bool is_symlink() const { return is(SYMLINK); }
    bool is_block_device() const { return is(BLOCK_DEVICE); }
    bool is_char_device() const { return is(CHAR_DEVICE); }
    bool is_fifo() const { return is(FIFO); }
    bool is_socket() const { return is(SOCKET); }

    u16 mode() const { return mode_; }

    friend bool operator==(FileType, FileType) = default;

private:
    explicit FileType(u16 mode) : mode_(mode) {}

    u16 mode_;
};

class FileAttr {
public:
    explicit FileAttr(const compat::StatRecord& stat) : stat_(stat) {}

    u64 size() const { return static_cast<u64>(stat_.st_size); }
    FilePermissions perm() const { return FilePermissions::from_mode(stat_.st_mode); }
    FileType file_type() const { return FileType::from_mode(stat_.st_mode); }

    // The three times; the first two always succeed. The birth time exists
    // only where the file system records it: otherwise `Other` with the text
    // "creation time is not recorded by this file system".
    io::Result<time::SystemTime> modified() const { return Ok(at(stat_.st_mtime, stat_.st_mtime_nsec)); }
    io::Result<time::SystemTime> accessed() const { return Ok(at(stat_.st_atime, stat_.st_atime_nsec)); }
    io::Result<time::SystemTime> created() const;

    const compat::StatRecord& as_inner() const { return stat_; }

private:
    static time::SystemTime at(i64 seconds, i64 nanoseconds) {
        return time::SystemTime(Timespec{seconds, nanoseconds});
    }

    compat::StatRecord stat_;
};

}  // namespace quon::sys::unix::fs

namespace quon::fmt {

// FilePermissions { mode: 33188 }
template <>
struct Impl<sys::unix::fs::FilePermissions, Debug> {
    static Result fmt(const sys::unix::fs::FilePermissions& p, Formatter& f);
};
// FileType { mode: 33188 }
template <>
struct Impl<sys::unix::fs::FileType, Debug> {
    static Result fmt(const sys::unix::fs::FileType& t, Formatter& f);
};

}  // namespace quon::fmt
