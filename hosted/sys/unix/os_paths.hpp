// Lists of paths in one OS string, as in `PATH`: the pieces separated by the
// byte ':'.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/iter/size_hint.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"
#include "base/slice/slice.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/path/path.hpp"
#include "hosted/sys/unix/memchr.hpp"

namespace quon::sys::unix::os {

inline constexpr u8 PATH_SEPARATOR = ':';

// The pieces of a list, front to back. Every piece, empty ones included,
// becomes a `PathBuf` copy: an empty list yields one empty path, "a:" yields
// "a" and the empty path. Borrows the list's bytes.
class SplitPaths {
public:
    explicit SplitPaths(ffi::OsStr list) : rest_(list.as_bytes()), finished_(false) {}

    Option<path::PathBuf> next();
    // Between one and one more than the bytes left, until the end.
    iter::SizeHint size_hint() const {
        return finished_ ? iter::exact_size(0) : iter::SizeHint{1, Some(rest_.len() + 1)};
    }

private:
    Slice<const u8> rest_;  // the bytes after the last separator taken
    bool finished_;         // the piece after the last separator was yielded
};

inline SplitPaths split_paths(ffi::OsStr list) { return SplitPaths(list); }

// A piece of a list to be joined held the separator. Carries nothing.
struct JoinPathsError {};

// The OS string of a piece to join: an OS string or text as it is, a path
// through its OS string.
inline ffi::OsStr join_piece(ffi::OsStr s) { return s; }
inline ffi::OsStr join_piece(str s) { return ffi::OsStr(s); }
inline ffi::OsStr join_piece(path::Path p) { return p.as_os_str(); }
inline ffi::OsStr join_piece(const path::PathBuf& p) { return p.as_os_str(); }

// The pieces of `paths` (anything range-for can walk whose items `join_piece`
// takes) joined with ':', or `JoinPathsError` for the first piece that holds
// ':'.
template <class Paths>
Result<ffi::OsString, JoinPathsError> join_paths(const Paths& paths) {
    ffi::OsString joined;
    bool first = true;
    for (const auto& item : paths) {
        const ffi::OsStr piece = join_piece(item);
        if (!first) joined.push(ffi::OsStr::from_bytes(Slice<const u8>(&PATH_SEPARATOR, 1)));
        first = false;
        if (unix::memchr(PATH_SEPARATOR, piece.as_bytes()).is_some()) return Err(JoinPathsError{});
        joined.push(piece);
    }
    return Ok(static_cast<ffi::OsString&&>(joined));
}

}  // namespace quon::sys::unix::os

namespace quon::fmt {

// JoinPathsError
template <>
struct Impl<sys::unix::os::JoinPathsError, Debug> {
    static Result fmt(const sys::unix::os::JoinPathsError&, Formatter& f) { return f.write_str("JoinPathsError"); }
};

}  // namespace quon::fmt
