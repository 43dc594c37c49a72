// Stand-in for the macOS 64-bit-inode `stat` record and the calls that fill
// it (`stat`, `lstat`, `fstat`, `fstatat`).
//
// The contract of the original: a 144-byte record of the file's device and
// inode, mode, link count, owner, device number, four times (access,
// modification, status change, birth) as seconds and nanoseconds, size,
// blocks, preferred block size, user flags and generation, filled by the
// kernel for a path (following a final link or not) or a descriptor; 0, or −1
// with `errno` set.
//
// Here every call is one `statx` asking for STATX_BASIC_STATS | STATX_BTIME.
// A successful call writes every field of the record, which has no padding,
// so two records of one unchanged file compare equal byte for byte; a failed
// call leaves it as it was. It differs from the original in:
//   - width: `st_dev` and `st_rdev` hold the host's full 64-bit device
//     numbers (the original's are 32-bit signed), `st_nlink` the 32-bit link
//     count (16-bit there), `st_blksize` a 32-bit unsigned size (signed there);
//     nothing is cut to the original's widths, so the record is 160 bytes, not 144;
//   - fields this system does not have: `st_flags`, `st_gen`, `st_lspare` and
//     `st_qspare` are always 0;
//   - fields a file system may not record: the kernel reports which fields
//     it filled in `statx_mask` (a field the original lacks); the birth time
//     in particular is missing on many file systems (/proc, for one), and is
//     then 0 with STATX_BTIME clear in the mask. Any other field not filled
//     is 0 as well;
//   - `st_mode` keeps the low 16 bits of the host's mode, which hold all of
//     its type and permission bits, and is followed by two bytes of 0
//     (`st_mode_spare`) where the original has none;
//   - `statx_mask` ends the record, followed by four bytes of 0
//     (`statx_spare`).
//
// The C library defines `st_atime`, `st_mtime` and `st_ctime` as macros
// naming fields of its own record, which would rewrite the field names
// below (and any accessor of the same name). This header therefore includes
// that header and removes the three macros; code that reads the C library's
// record writes `st_atim.tv_sec` and the like instead.
#pragma once

#include <sys/stat.h>

#include "base/core/types.hpp"

#undef st_atime
#undef st_mtime
#undef st_ctime

namespace quon::sys::unix::compat {

struct StatRecord {
    u64 st_dev;
    u16 st_mode;
    u16 st_mode_spare;  // always 0
    u32 st_nlink;
    u64 st_ino;
    u32 st_uid;
    u32 st_gid;
    u64 st_rdev;
    i64 st_atime;
    i64 st_atime_nsec;
    i64 st_mtime;
    i64 st_mtime_nsec;
    i64 st_ctime;
    i64 st_ctime_nsec;
    i64 st_birthtime;
    i64 st_birthtime_nsec;
    i64 st_size;
    i64 st_blocks;
    u32 st_blksize;
    u32 st_flags;    // always 0
    u32 st_gen;      // always 0
    i32 st_lspare;   // always 0
    i64 st_qspare[2];  // always 0
    u32 statx_mask;   // the STATX_* bits of the fields the kernel filled
    u32 statx_spare;  // always 0
};

static_assert(sizeof(StatRecord) == 160, "the record has no padding");

// The record of the file at `path`, following a final symbolic link.
int stat(const char* path, StatRecord* out);
// The same without following a final symbolic link.
int lstat(const char* path, StatRecord* out);
// The record of the open file `fd`.
int fstat(int fd, StatRecord* out);
// `path` relative to the directory `dirfd` (or AT_FDCWD); `flags` may hold
// AT_SYMLINK_NOFOLLOW and AT_EMPTY_PATH.
int fstatat(int dirfd, const char* path, StatRecord* out, int flags);

// Whether the kernel filled the birth time.
inline bool has_birthtime(const StatRecord& record) { return (record.statx_mask & STATX_BTIME) != 0; }

}  // namespace quon::sys::unix::compat
