// Paths: OS strings with a syntax, a sequence of components separated by `/`.
//
//   Path       a borrowed view of an OS string
//   PathBuf    the owned form over an `OsString` (same buffer, same growth)
//   BoxedPath  the exactly-sized form over a `BoxedOsStr`
//
// Every query is defined through the component parser (components.hpp), so
// equality, ordering, prefixes and suffixes, `parent` and `file_name` all
// agree on what the components of a path are. Equality and ordering compare
// the component sequences, never the bytes: `a/./b` equals `a/b`, and `a/b`
// sorts before `a.b`. No query allocates. Paths never touch the file system.
//
// Conversions between the forms move or borrow the buffer; the copies are
// `to_path_buf`, `to_boxed` and `PathBuf::from_str`.
#pragma once

#include <compare>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/iter/cursor.hpp"
#include "base/option/option.hpp"
#include "base/option/option_debug.hpp"  // the queries return options
#include "base/result/result.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"
#include "heap/error/error.hpp"
#include "heap/string/cow.hpp"
#include "heap/string/string.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/io/error.hpp"
#include "hosted/path/components.hpp"

namespace quon::fs {
class Metadata;
class ReadDir;
}  // namespace quon::fs

namespace quon::path {

class PathBuf;
class BoxedPath;
class Ancestors;
class Display;

// `strip_prefix` found that the base is not a prefix. Carries nothing.
class StripPrefixError final : public error::ErrorOf<StripPrefixError> {
public:
    // "prefix not found" (both).
    str description() const override;
    fmt::Result display(fmt::Formatter& f) const override;
    // StripPrefixError(())
    fmt::Result debug(fmt::Formatter& f) const override;

    friend bool operator==(const StripPrefixError&, const StripPrefixError&) { return true; }
};

class Path {
public:
    // The empty path.
    constexpr Path() = default;
    // Any OS string or text is a path.
    Path(ffi::OsStr s) : inner_(s) {}          // NOLINT: implicit, as in every path argument
    Path(str s) : inner_(ffi::OsStr(s)) {}     // NOLINT
    static Path new_(ffi::OsStr s) { return Path(s); }
    static Path from_bytes(Slice<const u8> bytes) { return Path(ffi::OsStr::from_bytes(bytes)); }

    ffi::OsStr as_os_str() const { return inner_; }
    Slice<const u8> as_bytes() const { return inner_.as_bytes(); }
    usize len() const { return inner_.len(); }
    bool is_empty() const { return inner_.is_empty(); }

    [[nodiscard]] Option<str> to_str() const { return inner_.to_str(); }
    [[nodiscard]] Cow<str> to_string_lossy() const { return inner_.to_string_lossy(); }
    // The lossy display adapter: pads only a path that is UTF-8 throughout.
    [[nodiscard]] Display display() const;
    // An owned copy, capacity equal to the length.
    [[nodiscard]] PathBuf to_path_buf() const;
    // A boxed copy of exactly the length.
    [[nodiscard]] BoxedPath to_boxed() const;

    // The first byte is `/` (the two are the same on this platform).
    bool has_root() const { return !is_empty() && is_sep_byte(as_bytes().data()[0]); }
    bool is_absolute() const { return has_root(); }
    bool is_relative() const { return !is_absolute(); }

    Components components() const { return Components(as_bytes()); }
    Iter iter() const { return Iter(components()); }
    // This path, then each parent in turn: `/a/b`, `/a`, `/`; `a/b`, `a`, ``.
    Ancestors ancestors() const;

    // The path without its last component when that is Normal, CurDir or
    // ParentDir; none for a root alone or the empty path.
    [[nodiscard]] Option<Path> parent() const;
    // The last component when it is Normal.
    [[nodiscard]] Option<ffi::OsStr> file_name() const;
    // The file name before its last `.`; the whole name when it has no `.` or
    // its only `.` is its first byte.
    [[nodiscard]] Option<ffi::OsStr> file_stem() const;
    // The file name after its last `.`; none when it has no `.` or its only
    // `.` is its first byte; empty when the name ends in `.`.
    [[nodiscard]] Option<ffi::OsStr> extension() const;

    // The rest of this path after the components of `base`.
    [[nodiscard]] Result<Path, StripPrefixError> strip_prefix(Path base) const;
    // The components of `base` begin this path's / those of `child` end it.
    [[nodiscard]] bool starts_with(Path base) const;
    [[nodiscard]] bool ends_with(Path child) const;

    // A copy with `p` pushed (see `PathBuf::push`).
    [[nodiscard]] PathBuf join(Path p) const;
    // A copy with the file name, resp. extension, set.
    [[nodiscard]] PathBuf with_file_name(ffi::OsStr name) const;
    [[nodiscard]] PathBuf with_extension(ffi::OsStr extension) const;

    // The file system's view of this path, through the fs module (defined
    // there: include "hosted/fs/fs.hpp" to call them). `metadata` follows a
    // final symbolic link, `symlink_metadata` does not. The three tests are
    // false on any error, which is dropped.
    [[nodiscard]] io::Result<fs::Metadata> metadata() const;
    [[nodiscard]] io::Result<fs::Metadata> symlink_metadata() const;
    [[nodiscard]] io::Result<PathBuf> canonicalize() const;
    [[nodiscard]] io::Result<PathBuf> read_link() const;
    // The listing of this directory (see `fs::read_dir`).
    [[nodiscard]] io::Result<fs::ReadDir> read_dir() const;
    [[nodiscard]] bool exists() const;
    [[nodiscard]] bool is_file() const;
    [[nodiscard]] bool is_dir() const;

    // Range-for over the component texts: `for (ffi::OsStr s : path)`.
    IterCursor begin() const { return IterCursor(iter()); }
    static IterCursor end() { return IterCursor(); }

    friend bool operator==(Path a, Path b) { return a.components() == b.components(); }
    friend std::strong_ordering operator<=>(Path a, Path b) { return a.components() <=> b.components(); }

private:
    ffi::OsStr inner_;
};

inline Path Components::as_path() const {
    Components c = *this;
    if (c.front_ == State::Body) c.trim_left();
    if (c.back_ == State::Body) c.trim_right();
    return Path::from_bytes(Slice<const u8>(c.path_, c.len_));
}

inline Path Iter::as_path() const { return inner_.as_path(); }

// Yields a path, then replaces it with its parent.
class Ancestors {
public:
    explicit Ancestors(Option<Path> next) : next_(next) {}

    Option<Path> next() {
        Option<Path> current = next_;
        if (current.is_some()) next_ = current.value().parent();
        return current;
    }
    const Option<Path>& peek() const { return next_; }

    using Cursor = iter::Cursor<Ancestors, Path>;
    Cursor begin() { return Cursor(*this); }
    static Cursor end() { return Cursor(); }

private:
    Option<Path> next_;
};

inline Ancestors Path::ancestors() const { return Ancestors(Some(*this)); }

// The adapter that shows a path with `{}`: the lossy display.
class Display {
public:
    explicit Display(Path path) : path_(path) {}
    Path path() const { return path_; }

private:
    Path path_;
};

inline Display Path::display() const { return Display(*this); }

class PathBuf {
public:
    // Empty, with no allocation.
    PathBuf() = default;
    // Exactly `capacity` bytes.
    static PathBuf with_capacity(usize capacity) { return PathBuf(ffi::OsString::with_capacity(capacity)); }
    // These move the buffer.
    explicit PathBuf(ffi::OsString&& s) : inner_(static_cast<ffi::OsString&&>(s)) {}
    explicit PathBuf(String&& s) : inner_(static_cast<String&&>(s)) {}
    static PathBuf from_boxed(BoxedPath&& boxed);
    // A copy of the text; it never fails.
    static PathBuf from_str(str s) { return PathBuf(ffi::OsString(ffi::OsStr(s))); }

    // A copy has capacity equal to the length; assignment keeps the target's buffer.
    PathBuf(const PathBuf&) = default;
    PathBuf& operator=(const PathBuf&) = default;
    PathBuf(PathBuf&&) = default;
    PathBuf& operator=(PathBuf&&) = default;

    Path as_path() const { return Path(inner_.as_os_str()); }
    operator Path() const { return as_path(); }  // NOLINT: borrowing is implicit
    ffi::OsStr as_os_str() const { return inner_.as_os_str(); }
    ffi::OsString& as_mut_os_string() { return inner_; }
    IterCursor begin() const { return as_path().begin(); }
    static IterCursor end() { return IterCursor(); }

    // Appends `p`. A `p` that starts with `/` replaces the whole path;
    // otherwise one `/` goes between when the buffer is not empty and does
    // not already end in one. `p` may be a view of this buffer.
    void push(Path p);
    // Truncates to the parent and returns true; false, changing nothing, when
    // there is no parent.
    bool pop();
    // Replaces the file name: `pop` when there is one, then `push(name)`.
    void set_file_name(ffi::OsStr name);
    // Replaces the extension: cuts right after the file stem (dropping a
    // trailing separator and any old extension), then, for a non-empty
    // extension, reserves exactly its length + 1 and appends `.` and it.
    // False, changing nothing, without a file stem. A cut that would leave
    // `.` or `..` as the file name (the stem of `...` is `..`) changes
    // nothing either: the result is true when the extension is already
    // empty, false otherwise.
    bool set_extension(ffi::OsStr extension);

    // Moves the buffer out.
    ffi::OsString into_os_string() && { return static_cast<ffi::OsString&&>(inner_); }
    // Trimmed to exactly the length (a length of 0 frees it), then boxed.
    BoxedPath into_boxed_path() &&;

    usize capacity() const { return inner_.capacity(); }
    void clear() { inner_.clear(); }
    void reserve(usize additional) { inner_.reserve(additional); }
    void reserve_exact(usize additional) { inner_.reserve_exact(additional); }
    void shrink_to_fit() { inner_.shrink_to_fit(); }
    // Capacity down to the larger of `min_capacity` and the length; panics
    // with "Tried to shrink to a larger capacity" when that exceeds the
    // capacity. Nothing happens for a capacity of 0.
    void shrink_to(usize min_capacity) { inner_.shrink_to(min_capacity); }

    friend bool operator==(const PathBuf& a, const PathBuf& b) { return a.as_path() == b.as_path(); }
    friend bool operator==(const PathBuf& a, Path b) { return a.as_path() == b; }
    friend std::strong_ordering operator<=>(const PathBuf& a, const PathBuf& b) {
        return a.as_path() <=> b.as_path();
    }

private:
    Vec<u8>& bytes() { return inner_.as_mut_inner().as_mut_vec(); }
    // True when `s` views bytes of this buffer's block.
    bool aliases(Slice<const u8> s) const;

    ffi::OsString inner_;
};

class BoxedPath {
public:
    BoxedPath() = default;
    explicit BoxedPath(ffi::BoxedOsStr&& inner) : inner_(static_cast<ffi::BoxedOsStr&&>(inner)) {}

    Path as_path() const { return Path(inner_.as_os_str()); }
    operator Path() const { return as_path(); }  // NOLINT: borrowing is implicit
    usize len() const { return inner_.len(); }
    // Back to the growable form, no copy.
    PathBuf into_path_buf() && { return PathBuf::from_boxed(static_cast<BoxedPath&&>(*this)); }
    ffi::BoxedOsStr into_boxed_os_str() && { return static_cast<ffi::BoxedOsStr&&>(inner_); }

    friend bool operator==(const BoxedPath& a, const BoxedPath& b) { return a.as_path() == b.as_path(); }

private:
    ffi::BoxedOsStr inner_;
};

}  // namespace quon::path

namespace quon::fmt {

// Path, PathBuf, BoxedPath and the display adapter in Debug: the byte-string form.
template <>
struct Impl<path::Path, Debug> {
    static Result fmt(const path::Path& p, Formatter& f);
};
template <>
struct Impl<path::PathBuf, Debug> {
    static Result fmt(const path::PathBuf& p, Formatter& f) { return Impl<path::Path, Debug>::fmt(p.as_path(), f); }
};
template <>
struct Impl<path::BoxedPath, Debug> {
    static Result fmt(const path::BoxedPath& p, Formatter& f) { return Impl<path::Path, Debug>::fmt(p.as_path(), f); }
};
template <>
struct Impl<path::Display, Debug> {
    static Result fmt(const path::Display& d, Formatter& f) { return Impl<path::Path, Debug>::fmt(d.path(), f); }
};
// The lossy display: valid text padded, otherwise U+FFFD per broken sequence.
template <>
struct Impl<path::Display, fmt::Display> {
    static Result fmt(const path::Display& d, Formatter& f);
};
// Ancestors { next: Some("/a") }
template <>
struct Impl<path::Ancestors, Debug> {
    static Result fmt(const path::Ancestors& a, Formatter& f);
};

}  // namespace quon::fmt
