// The platform side of the options a file is opened with, and the flags they
// become.
//
// The flags are O_CLOEXEC, the access mode, the creation mode and the
// caller's custom flags without their access-mode bits. The access mode is
// decided first, the creation mode second; the first invalid choice is the
// raw OS error EINVAL, found before any system call.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "hosted/io/error.hpp"

namespace quon::sys::unix::fs {

class OpenOptions {
public:
    // Nothing set; the creation mode 0o666.
    OpenOptions() = default;

    void read(bool v) { read_ = v; }
    void write(bool v) { write_ = v; }
    void append(bool v) { append_ = v; }
    void truncate(bool v) { truncate_ = v; }
    void create(bool v) { create_ = v; }
    void create_new(bool v) { create_new_ = v; }
    void custom_flags(i32 flags) { custom_flags_ = flags; }
    // Keeps the low 16 bits.
    void mode(u32 mode) { mode_ = static_cast<u16>(mode); }

    // By (read, write, append): O_RDONLY, O_WRONLY, O_RDWR, with O_APPEND
    // when appending; EINVAL when none is set.
    io::Result<i32> get_access_mode() const;
    // By (create, truncate, create_new), after the validity rules: writing
    // without appending allows everything; neither writing nor appending
    // allows none of truncate, create and create_new; appending forbids
    // truncate unless create_new is set.
    io::Result<i32> get_creation_mode() const;
    // All of it: O_CLOEXEC | access | creation | (custom_flags & ~O_ACCMODE).
    io::Result<i32> flags() const;

    i32 custom_flags() const { return custom_flags_; }
    u16 mode() const { return mode_; }
    bool read() const { return read_; }
    bool write() const { return write_; }
    bool append() const { return append_; }
    bool truncate() const { return truncate_; }
    bool create() const { return create_; }
    bool create_new() const { return create_new_; }

private:
    i32 custom_flags_ = 0;
    u16 mode_ = 0666;
    bool read_ = false;
    bool write_ = false;
    bool append_ = false;
    bool truncate_ = false;
    bool create_ = false;
    bool create_new_ = false;
};

}  // namespace quon::sys::unix::fs

namespace quon::fmt {

// OpenOptions { read: true, write: false, append: false, truncate: false,
// create: false, create_new: false, custom_flags: 0, mode: 438 }
template <>
struct Impl<sys::unix::fs::OpenOptions, Debug> {
    static Result fmt(const sys::unix::fs::OpenOptions& o, Formatter& f);
};

}  // namespace quon::fmt
