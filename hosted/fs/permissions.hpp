// `FileType` and `Permissions`: the type and the permission bits of a file's
// 16-bit mode.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "hosted/sys/unix/fs/file_attr.hpp"

namespace quon::fs {

class FileType {
public:
    explicit FileType(sys::unix::fs::FileType inner) : inner_(inner) {}

    bool is_dir() const { return inner_.is_dir(); }
    bool is_file() const { return inner_.is_file(); }
    bool is_symlink() const { return inner_.is_symlink(); }
    // Platform extension: the other kinds of file.
    bool is_block_device() const { return inner_.is_block_device(); }
    bool is_char_device() const { return inner_.is_char_device(); }
    bool is_fifo() const { return inner_.is_fifo(); }
    bool is_socket() const { return inner_.is_socket(); }

    const sys::unix::fs::FileType& as_inner() const { return inner_; }

    friend bool operator==(FileType, FileType) = default;

private:
    sys::unix::fs::FileType inner_;
};

class Permissions {
public:
    explicit Permissions(sys::unix::fs::FilePermissions inner) : inner_(inner) {}
    // Platform extension: the low 16 bits of `mode`.
    static Permissions from_mode(u32 mode) { return Permissions(sys::unix::fs::FilePermissions::from_mode(mode)); }

    // No write bit (0o222) is set.
    bool readonly() const { return inner_.readonly(); }
    // Clears all of 0o222, or sets all of it: `set_readonly(false)` makes
    // the file writable by owner, group and others alike.
    void set_readonly(bool readonly) { inner_.set_readonly(readonly); }
    // Platform extension: the mode widened to 32 bits; the low 16 bits stored.
    u32 mode() const { return inner_.mode(); }
    void set_mode(u32 mode) { inner_.set_mode(mode); }

    const sys::unix::fs::FilePermissions& as_inner() const { return inner_; }

    friend bool operator==(Permissions, Permissions) = default;

private:
    sys::unix::fs::FilePermissions inner_;
};

}  // namespace quon::fs

namespace quon::fmt {

// FileType(FileType { mode: 33188 })
template <>
struct Impl<fs::FileType, Debug> {
    static Result fmt(const fs::FileType& t, Formatter& f);
};
// Permissions(FilePermissions { mode: 33188 })
template <>
struct Impl<fs::Permissions, Debug> {
    static Result fmt(const fs::Permissions& p, Formatter& f);
};

}  // namespace quon::fmt
