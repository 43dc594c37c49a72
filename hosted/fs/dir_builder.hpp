// `DirBuilder`: creates a directory, or with `recursive` a directory and
// every missing parent.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "hosted/fs/as_path.hpp"
#include "hosted/io/error.hpp"
#include "hosted/path/path.hpp"
#include "hosted/sys/unix/fs/ops.hpp"

namespace quon::fs {

class DirBuilder {
public:
    // Mode 0o777, not recursive.
    DirBuilder() = default;
    static DirBuilder new_() { return DirBuilder(); }

    // Also create every missing parent; an existing directory then counts
    // as success.
    DirBuilder& recursive(bool recursive) {
        recursive_ = recursive;
        return *this;
    }
    // Platform extension: the mode of every directory created, before the
    // process's umask.
    DirBuilder& mode(u32 mode) {
        inner_.set_mode(mode);
        return *this;
    }

    // Plain: one `mkdir`, its error as it is. Recursive: the path and
    // whatever parents are missing, succeeding when another process creates
    // any of them meanwhile; the empty path succeeds with no call, and a
    // path whose first existing ancestor is not found fails with `Other`
    // "failed to create whole tree".
    [[nodiscard]] io::Result<Unit> create(AsPath p) const;

    const sys::unix::fs::DirBuilder& as_inner() const { return inner_; }
    bool is_recursive() const { return recursive_; }

private:
    io::Result<Unit> create_dir_all(path::Path p) const;

    sys::unix::fs::DirBuilder inner_;
    bool recursive_ = false;
};

}  // namespace quon::fs

namespace quon::fmt {

// DirBuilder { inner: DirBuilder { mode: 511 }, recursive: false }
template <>
struct Impl<fs::DirBuilder, Debug> {
    static Result fmt(const fs::DirBuilder& b, Formatter& f);
};

}  // namespace quon::fmt
