// `OpenOptions`: how `open` opens a file. Nothing is set at first (opening
// then fails with EINVAL); each setter stores its choice and returns the
// options for chaining.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "hosted/fs/as_path.hpp"
#include "hosted/io/error.hpp"
#include "hosted/sys/unix/fs/open_options.hpp"

namespace quon::fs {

class File;

class OpenOptions {
public:
    OpenOptions() = default;
    static OpenOptions new_() { return OpenOptions(); }

    OpenOptions& read(bool v) {
        inner_.read(v);
        return *this;
    }
    OpenOptions& write(bool v) {
        inner_.write(v);
        return *this;
    }
    // Every write goes to the end of the file; implies writing.
    OpenOptions& append(bool v) {
        inner_.append(v);
        return *this;
    }
    // Empties an existing file; needs writing without appending.
    OpenOptions& truncate(bool v) {
        inner_.truncate(v);
        return *this;
    }
    // Creates the file when it is missing; needs writing or appending.
    OpenOptions& create(bool v) {
        inner_.create(v);
        return *this;
    }
    // Creates the file and fails when it exists; wins over `create` and
    // `truncate`.
    OpenOptions& create_new(bool v) {
        inner_.create_new(v);
        return *this;
    }
    // Platform extension: the mode a created file gets (0o666 unless set),
    // before the process's umask.
    OpenOptions& mode(u32 mode) {
        inner_.mode(mode);
        return *this;
    }
    // Platform extension: more flags for `open`; their access-mode bits are
    // ignored.
    OpenOptions& custom_flags(i32 flags) {
        inner_.custom_flags(flags);
        return *this;
    }

    // Opens `p` with these options; see `sys::unix::fs::File::open`.
    [[nodiscard]] io::Result<File> open(AsPath p) const;

    const sys::unix::fs::OpenOptions& as_inner() const { return inner_; }

private:
    sys::unix::fs::OpenOptions inner_;
};

}  // namespace quon::fs

namespace quon::fmt {

// OpenOptions(OpenOptions { read: .., write: .., append: .., truncate: ..,
// create: .., create_new: .., custom_flags: .., mode: .. })
template <>
struct Impl<fs::OpenOptions, Debug> {
    static Result fmt(const fs::OpenOptions& o, Formatter& f);
};

}  // namespace quon::fmt
