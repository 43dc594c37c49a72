// `Metadata`: what the kernel records about a file, as `metadata`,
// `symlink_metadata` and `File::metadata` return it.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "hosted/fs/permissions.hpp"
#include "hosted/io/error.hpp"
#include "hosted/sys/unix/compat/stat.hpp"
#include "hosted/sys/unix/fs/file_attr.hpp"
#include "hosted/time/system_time.hpp"

namespace quon::fs {

class Metadata {
public:
    explicit Metadata(const sys::unix::fs::FileAttr& inner) : inner_(inner) {}

    FileType file_type() const { return FileType(inner_.file_type()); }
    bool is_dir() const { return file_type().is_dir(); }
    bool is_file() const { return file_type().is_file(); }
    // The size in bytes.
    u64 len() const { return inner_.size(); }
    Permissions permissions() const { return Permissions(inner_.perm()); }

    // Last modification and last access; these always succeed.
    [[nodiscard]] io::Result<time::SystemTime> modified() const { return inner_.modified(); }
    [[nodiscard]] io::Result<time::SystemTime> accessed() const { return inner_.accessed(); }
    // The birth time. Only some file systems record one (here ext4, xfs,
    // btrfs and tmpfs do; /proc and many network file systems do not):
    // where it is missing, an `Other` error.
    [[nodiscard]] io::Result<time::SystemTime> created() const { return inner_.created(); }

    // Platform extension: every field of the record, widened to 64 bits
    // where the record's own field is narrower, never cut.
    u64 st_dev() const { return raw().st_dev; }
    u64 st_ino() const { return raw().st_ino; }
    u32 st_mode() const { return raw().st_mode; }
    u64 st_nlink() const { return raw().st_nlink; }
    u32 st_uid() const { return raw().st_uid; }
    u32 st_gid() const { return raw().st_gid; }
    u64 st_rdev() const { return raw().st_rdev; }
    u64 st_size() const { return static_cast<u64>(raw().st_size); }
    i64 st_atime() const { return raw().st_atime; }
    i64 st_atime_nsec() const { return raw().st_atime_nsec; }
    i64 st_mtime() const { return raw().st_mtime; }
    i64 st_mtime_nsec() const { return raw().st_mtime_nsec; }
    i64 st_ctime() const { return raw().st_ctime; }
    i64 st_ctime_nsec() const { return raw().st_ctime_nsec; }
    i64 st_birthtime() const { return raw().st_birthtime; }
    i64 st_birthtime_nsec() const { return raw().st_birthtime_nsec; }
    u64 st_blksize() const { return raw().st_blksize; }
    u64 st_blocks() const { return static_cast<u64>(raw().st_blocks); }
    u32 st_flags() const { return raw().st_flags; }
    u32 st_gen() const { return raw().st_gen; }
    u32 st_lspare() const { return static_cast<u32>(raw().st_lspare); }
    struct Qspare {
        u64 words[2];
    };
    Qspare st_qspare() const {
        return Qspare{{static_cast<u64>(raw().st_qspare[0]), static_cast<u64>(raw().st_qspare[1])}};
    }
    // The whole record.
    const sys::unix::compat::StatRecord& as_raw_stat() const { return raw(); }

    const sys::unix::fs::FileAttr& as_inner() const { return inner_; }

private:
    const sys::unix::compat::StatRecord& raw() const { return inner_.as_inner(); }

    sys::unix::fs::FileAttr inner_;
};

}  // namespace quon::fs

namespace quon::fmt {

// Metadata { file_type: FileType(..), is_dir: false, is_file: true,
// permissions: Permissions(..), modified: Ok(SystemTime { .. }),
// accessed: Ok(..), created: Ok(..) }
template <>
struct Impl<fs::Metadata, Debug> {
    static Result fmt(const fs::Metadata& m, Formatter& f);
};

}  // namespace quon::fmt
