// Lists of paths in one OS string, separated by ':' as in `PATH`: splitting
// one into its paths, and joining paths into one.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/iter/size_hint.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"
#include "base/str/str.hpp"
#include "heap/error/error.hpp"
#include "hosted/env/as_os_str.hpp"
#include "hosted/env/cursor.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/path/path.hpp"
#include "hosted/sys/unix/os_paths.hpp"

namespace quon::env {

// The paths of a list, front to back, each a copy; empty pieces included
// ("/bin::/usr/bin" yields "/bin", "" and "/usr/bin"; the empty list yields
// one empty path). Borrows the list, which must outlive the iterator: in a
// range-for, a list made by a temporary inside the range expression (such
// as `var_os("PATH").unwrap()`) is gone before the first step.
class SplitPaths {
public:
    explicit SplitPaths(AsOsStr list) : inner_(list.get()) {}

    Option<path::PathBuf> next() { return inner_.next(); }
    iter::SizeHint size_hint() const { return inner_.size_hint(); }

    using Cursor = detail::NextCursor<SplitPaths, path::PathBuf>;
    Cursor begin() { return Cursor(*this); }
    static Cursor end() { return Cursor(); }

private:
    sys::unix::os::SplitPaths inner_;
};

[[nodiscard]] inline SplitPaths split_paths(AsOsStr list) { return SplitPaths(list); }

// A path to join held the separator ':'.
class JoinPathsError final : public error::ErrorOf<JoinPathsError> {
public:
    explicit JoinPathsError(sys::unix::os::JoinPathsError inner) : inner_(inner) {}

    // "failed to join paths"
    str description() const override;
    // "path segment contains separator `:`"
    fmt::Result display(fmt::Formatter& f) const override;
    // JoinPathsError { inner: JoinPathsError }
    fmt::Result debug(fmt::Formatter& f) const override;

    friend bool operator==(const JoinPathsError&, const JoinPathsError&) { return true; }

private:
    sys::unix::os::JoinPathsError inner_;
};

// The paths of `paths` (a range of OS strings, texts, paths or path buffers)
// joined with ':'; fails for the first path that holds ':'.
template <class Paths>
[[nodiscard]] Result<ffi::OsString, JoinPathsError> join_paths(const Paths& paths) {
    Result<ffi::OsString, sys::unix::os::JoinPathsError> joined = sys::unix::os::join_paths(paths);
    if (joined.is_err()) return Err(JoinPathsError(joined.error()));
    return Ok(static_cast<ffi::OsString&&>(joined.value()));
}

}  // namespace quon::env

namespace quon::fmt {

// SplitPaths { .. }
template <>
struct Impl<env::SplitPaths, Debug> {
    static Result fmt(const env::SplitPaths&, Formatter& f) { return f.pad("SplitPaths { .. }"); }
};

}  // namespace quon::fmt
