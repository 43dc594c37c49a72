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

// The names every listing leaves out.
inline bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

struct InnerReadDir {
    Dir dirp;
    path::PathBuf root;  // the path exactly as the caller passed it
};

// The name of an entry: up to `INLINE` bytes in place, a longer one (at
// most 255 bytes here) in a block of its own. Entries pass through several
// result wrappers on their way out of a listing, so keeping them small and
// cheap to move keeps each of those steps cheap.
class EntryName {
public:
    static constexpr usize INLINE = 32;

    // The `len` bytes of `name`, a record's name array (which is longer
    // than `INLINE`: a short name is taken as whole words).
    EntryName(const char (&name)[sizeof(compat::dirent::d_name)], usize len) : len_(static_cast<u8>(len)) {
        static_assert(sizeof(name) >= INLINE);
        if (len <= INLINE) [[likely]]
            __builtin_memcpy(inline_, name, INLINE);
        else
            heap_ = copy_out(reinterpret_cast<const u8*>(name), len);
    }
    EntryName(const EntryName& other) : len_(other.len_) {
        if (other.is_inline())
            __builtin_memcpy(inline_, other.inline_, INLINE);
        else
            heap_ = copy_out(other.heap_, other.len_);
    }
    // Takes the block over; `other` is left as the empty name.
    EntryName(EntryName&& other) noexcept : len_(other.len_) {
        __builtin_memcpy(inline_, other.inline_, INLINE);
        other.len_ = 0;
    }
    EntryName& operator=(const EntryName&) = delete;
    EntryName& operator=(EntryName&&) = delete;
    ~EntryName() {
        if (!is_inline()) release(heap_, len_);
    }

    Slice<const u8> bytes() const { return Slice<const u8>(is_inline() ? inline_ : heap_, len_); }

private:
    bool is_inline() const { return len_ <= INLINE; }
    [[gnu::cold]] static u8* copy_out(const u8* bytes, usize len);
    [[gnu::cold]] static void release(u8* block, usize len);

    union {
        alignas(16) u8 inline_[INLINE];  // the bytes past `len_` mean nothing
        u8* heap_;                       // while `len_ > INLINE`: exactly `len_` bytes
    };
    u8 len_;
};

// One name of a listing, with the fields of its directory record that are
// used (the inode number, the type byte, the name) and one reference to the
// listing's shared state.
class DirEntry {
public:
    DirEntry(const compat::dirent& entry, const sync::Shared<InnerReadDir>& dir)
        : dir_(dir),
          ino_(entry.d_ino),
          name_(entry.d_name, __builtin_strlen(entry.d_name)),
          d_type_(entry.d_type) {}

    // The root joined with the name by `PathBuf::push`: a root that ends in
    // `/` gains no second separator.
    [[nodiscard]] path::PathBuf path() const;
    // The name's bytes, without a terminator.
    [[nodiscard]] Slice<const u8> name_bytes() const { return name_.bytes(); }
    // A copy of the name.
    [[nodiscard]] ffi::OsString file_name() const { return ffi::OsString(ffi::OsStr::from_bytes(name_bytes())); }
    [[nodiscard]] u64 ino() const { return ino_; }
    // `lstat` of `path()`: a symbolic link is described itself.
    [[nodiscard]] io::Result<FileAttr> metadata() const;
    // From the record's type without a call when the directory recorded
    // one; otherwise (DT_UNKNOWN, or a value this code does not know) the
    // type from `lstat` of `path()`.
    [[nodiscard]] io::Result<FileType> file_type() const;

private:
    [[gnu::cold]] io::Result<FileType> file_type_slow() const;

    sync::Shared<InnerReadDir> dir_;
    u64 ino_;
    EntryName name_;
    u8 d_type_;  // a DT_ value
};

class ReadDir {
public:
    explicit ReadDir(sync::Shared<InnerReadDir>&& inner)
        : inner_(static_cast<sync::Shared<InnerReadDir>&&>(inner)), end_of_stream_(false) {}

    // The next entry other than `.` and `..`; none at the end. A failed read
    // is yielded once, with the error number the read reported, and ends
    // the stream; after the end every call yields none without a call.
    Option<io::Result<DirEntry>> next();

    // The step beneath `next`, for callers that build their own entry from
    // the record: `RECORD` with the next record other than `.` and `..` in
    // `record`, `END` at the end, otherwise the read's error number. After
    // the end or an error it returns `END` without reading.
    static constexpr int RECORD = 0;
    static constexpr int END = -1;
    int read_record(compat::dirent& record);
    // The shared state, of which an entry takes one more reference.
    const sync::Shared<InnerReadDir>& shared() const { return inner_; }

    path::Path root() const { return inner_->root.as_path(); }

private:
    sync::Shared<InnerReadDir> inner_;
    bool end_of_stream_;
};

// A listing of `p`; `root` is a copy of `p` as given. A path with a 0 byte
// fails before any call; otherwise the error of `opendir`.
[[nodiscard]] io::Result<ReadDir> readdir(path::Path p);

}  // namespace quon::sys::unix::fs
