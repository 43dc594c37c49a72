// The queries on `Path`, all in terms of the component walk.
#include "hosted/path/path.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"
#include "base/option/option_debug.hpp"
#include "hosted/sys_common/bytestring.hpp"

namespace quon::path {

namespace {

// A file name split at its last `.`: (none, name) without a dot, (name,
// none) when the dot is the first byte, else (before, after).
struct DotSplit {
    // Both fields are views into the name passed in; nothing is copied.
    Option<ffi::OsStr> before;
    Option<ffi::OsStr> after;
};

// Shared by file_stem and extension, which read the two halves differently when a side is none.
DotSplit split_file_at_dot(ffi::OsStr name) {
    const Slice<const u8> bytes = name.as_bytes();
    // Scans backwards, so i ends one past the last dot, or at 0 without one. For `a.tar.gz` it
    // stops at 6, giving `a.tar` and `gz`.
    usize i = bytes.len();
    while (i > 0 && bytes.data()[i - 1] != '.') --i;
    if (i == 0) return {None, Some(name)};
    const usize dot = i - 1;
    // A name such as `.profile` is kept whole, dot included, so it has a stem but no extension.
    if (dot == 0) return {Some(name), None};
    // For `a.` the second half is present but empty, which callers can tell apart from none.
    return {Some(ffi::OsStr::from_bytes(Slice<const u8>(bytes.data(), dot))),
            Some(ffi::OsStr::from_bytes(Slice<const u8>(bytes.data() + i, bytes.len() - i)))};
}

// Steps `iter` and `prefix` together (from the front, or from the back).
// Succeeds with `iter` as it was before the step on which `prefix` ran out;
// fails on a difference or when `iter` runs out first.
template <bool FromBack>
Option<Components> iter_after(Components iter, Components prefix) {
    for (;;) {
        Components next = iter;
        // The step is taken on a copy, so iter still holds this component if prefix turns out to
        // be finished.
        const Option<Component> x = FromBack ? next.next_back() : next.next();
        const Option<Component> y = FromBack ? prefix.next_back() : prefix.next();
        // Tested before x, so equal paths succeed with nothing left over and an empty prefix
        // matches every path.
        if (y.is_none()) return Some(iter);
        if (x.is_none() || !(x.value() == y.value())) return None;
        iter = next;
    }
}

}  // namespace

str StripPrefixError::description() const { return "prefix not found"; }
fmt::Result StripPrefixError::display(fmt::Formatter& f) const { return f.write_str(description()); }
fmt::Result StripPrefixError::debug(fmt::Formatter& f) const {
    const Unit nothing;
    return f.debug_tuple("StripPrefixError").field(nothing).finish();
}

Option<Path> Path::parent() const {
    Components comps = components();
    const Option<Component> last = comps.next_back();
    if (last.is_none()) return None;
    switch (last.value().kind()) {
        case Component::Kind::Normal:
        case Component::Kind::CurDir:
        // next_back has already taken the last component off comps, so what remains is the parent,
        // viewed in the same bytes. PathBuf::pop relies on this when it truncates to the parent's
        // length.
        case Component::Kind::ParentDir: return Some(comps.as_path());
        case Component::Kind::RootDir:
        case Component::Kind::Prefix: break;
    }
    return None;
}

Option<ffi::OsStr> Path::file_name() const {
    Components comps = components();
    const Option<Component> last = comps.next_back();
    // A path ending in `..` has no file name, and so no stem or extension either.
    if (last.is_none() || last.value().kind() != Component::Kind::Normal) return None;
    return Some(last.value().name());
}

Option<ffi::OsStr> Path::file_stem() const {
    const Option<ffi::OsStr> name = file_name();
    if (name.is_none()) return None;
    const DotSplit split = split_file_at_dot(name.value());
    // Without a dot the whole name sits in the second half, hence the fallback.
    return split.before.is_some() ? split.before : split.after;
}

Option<ffi::OsStr> Path::extension() const {
    const Option<ffi::OsStr> name = file_name();
    if (name.is_none()) return None;
    const DotSplit split = split_file_at_dot(name.value());
    // An absent first half means there was no dot or only a leading one; without this test
    // `Makefile` would be its own extension.
    if (split.before.is_none()) return None;
    return split.after;
}

Result<Path, StripPrefixError> Path::strip_prefix(Path base) const {
    const Option<Components> rest = iter_after<false>(components(), base.components());
    if (rest.is_none()) return Err(StripPrefixError());
    return Ok(rest.value().as_path());
}

// Whole components are compared, so `/ab` does not start with `/a`.
bool Path::starts_with(Path base) const { return iter_after<false>(components(), base.components()).is_some(); }

// The root counts as a component: `/a/b` ends with `b` but not with `/b`, because the root is then
// compared with `a`.
bool Path::ends_with(Path child) const { return iter_after<true>(components(), child.components()).is_some(); }

PathBuf Path::to_path_buf() const { return PathBuf(ffi::OsString(inner_)); }

BoxedPath Path::to_boxed() const { return BoxedPath(inner_.to_boxed()); }

PathBuf Path::join(Path p) const {
    PathBuf buf = to_path_buf();
    buf.push(p);
    return buf;
}

PathBuf Path::with_file_name(ffi::OsStr name) const {
    PathBuf buf = to_path_buf();
    // Without a file name to replace, the name is appended: `/` with `x` gives `/x`.
    buf.set_file_name(name);
    return buf;
}

PathBuf Path::with_extension(ffi::OsStr extension) const {
    PathBuf buf = to_path_buf();
    (void)buf.set_extension(extension);
    // A path without a file stem comes back as an unchanged copy, since the result of
    // set_extension is dropped.
    return buf;
}

}  // namespace quon::path

namespace quon::fmt {

Result Impl<path::Path, Debug>::fmt(const path::Path& p, Formatter& f) {
    return sys_common::bytestring::debug_fmt_bytestring(p.as_bytes(), f);
}

Result Impl<path::Display, fmt::Display>::fmt(const path::Display& d, Formatter& f) {
    return Impl<sys_common::os_str_bytes::Slice, fmt::Display>::fmt(d.path().as_os_str().as_inner(), f);
}

Result Impl<path::Ancestors, Debug>::fmt(const path::Ancestors& a, Formatter& f) {
    // peek does not advance the walk, so printing leaves it where it was.
    return f.debug_struct("Ancestors").field("next", a.peek()).finish();
}

}  // namespace quon::fmt
