// Directory listing over the platform's directory streams.
//
// One open stream (`Dir`) and the path it was opened with (`root`) form the
// shared state `InnerReadDir`, held by the `ReadDir` and by every
// `DirEntry` it yields, so the stream stays open until the last of them is
// gone, whose release closes it. The count is the atomic one of
// `sync::Shared`, which ends the process on an increment that finds it
// beyond the largest signed value.
//
// Only the `ReadDir` reads the stream; an entry only reads its own copy of
// the record and the root. So a `ReadDir` and its entries may live on
// different threads, as long as one `ReadDir` is not used by two at once.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/io/error.hpp"
#include "hosted/path/path.hpp"
#include "hosted/sync/shared.hpp"
#include "hosted/sys/unix/compat/readdir_r.hpp"
#include "hosted/sys/unix/fs/file_attr.hpp"

namespace quon::sys::unix::fs {

// An open directory stream; closing it closes its descriptor too.
class Dir {
public:
    explicit Dir(DIR* stream) : stream_(stream) {}
    Dir(Dir&& other) noexcept : stream_(other.stream_) { other.stream_ = nullptr; }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    Dir& operator=(Dir&&) = delete;
    // `closedir`; a failure is not reported (the stream is gone either way).
    ~Dir();

    DIR* stream() const { return stream_; }

private:
    DIR* stream_;  // null only when moved from
};

struct InnerReadDir {
    Dir dirp;
    path::PathBuf root;  // the path exactly as the caller passed it
};

class DirEntry {
public:
    DirEntry(const compat::dirent& entry, const sync::Shared<InnerReadDir>& dir) : entry_(entry), dir_(dir) {}

    // The root joined with the name by `PathBuf::push`: a root that ends in
    // `/` gains no second separator.
    [[nodiscard]] path::PathBuf path() const;
    // The name's bytes, without the terminator.
    [[nodiscard]] Slice<const u8> name_bytes() const {
        return Slice<const u8>(reinterpret_cast<const u8*>(entry_.d_name), __builtin_strlen(entry_.d_name));
    }
    // A copy of the name.
    [[nodiscard]] ffi::OsString file_name() const { return ffi::OsString(ffi::OsStr::from_bytes(name_bytes())); }
    [[nodiscard]] u64 ino() const { return entry_.d_ino; }
    // `lstat` of `path()`: a symbolic link is described itself.
    [[nodiscard]] io::Result<FileAttr> metadata() const;
    // From the record's type without a call when the directory recorded
    // one; otherwise (DT_UNKNOWN, or a value this code does not know) the
    // type from `lstat` of `path()`.
    [[nodiscard]] io::Result<FileType> file_type() const;
    const compat::dirent& raw() const { return entry_; }

private:
    [[gnu::cold]] io::Result<FileType> file_type_slow() const;

    compat::dirent entry_;
    sync::Shared<InnerReadDir> dir_;
};

class ReadDir {
public:
    explicit ReadDir(sync::Shared<InnerReadDir>&& inner)
        : inner_(static_cast<sync::Shared<InnerReadDir>&&>(inner)), end_of_stream_(false) {}

    // The next entry other than `.` and `..`; none at the end. A failed read
    // is yielded once, with the error number the read reported, and ends
    // the stream; after the end every call yields none without a call.
    Option<io::Result<DirEntry>> next();

    path::Path root() const { return inner_->root.as_path(); }

private:
    sync::Shared<InnerReadDir> inner_;
    bool end_of_stream_;
};

// A listing of `p`; `root` is a copy of `p` as given. A path with a 0 byte
// fails before any call; otherwise the error of `opendir`.
[[nodiscard]] io::Result<ReadDir> readdir(path::Path p);

}  // namespace quon::sys::unix::fs
