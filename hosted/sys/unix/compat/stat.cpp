#include "hosted/sys/unix/compat/stat.hpp"

#include <sys/sysmacros.h>

#include "hosted/sys/unix/calls/fs.hpp"

namespace quon::sys::unix::compat {

namespace {

constexpr u32 WANTED = STATX_BASIC_STATS | STATX_BTIME;

// Every field is written, the missing ones as 0, so that the record needs no
// separate zeroing pass.
void fill(StatRecord& r, const struct statx& x) {
    const bool born = (x.stx_mask & STATX_BTIME) != 0;
    r.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    r.st_mode = static_cast<u16>(x.stx_mode);
    r.st_mode_spare = 0;
    r.st_nlink = x.stx_nlink;
    r.st_ino = x.stx_ino;
    r.st_uid = x.stx_uid;
    r.st_gid = x.stx_gid;
    r.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
    r.st_atime = x.stx_atime.tv_sec;
    r.st_atime_nsec = x.stx_atime.tv_nsec;
    r.st_mtime = x.stx_mtime.tv_sec;
    r.st_mtime_nsec = x.stx_mtime.tv_nsec;
    r.st_ctime = x.stx_ctime.tv_sec;
    r.st_ctime_nsec = x.stx_ctime.tv_nsec;
    r.st_birthtime = born ? x.stx_btime.tv_sec : 0;
    r.st_birthtime_nsec = born ? x.stx_btime.tv_nsec : 0;
    r.st_size = static_cast<i64>(x.stx_size);
    r.st_blocks = static_cast<i64>(x.stx_blocks);
    r.st_blksize = x.stx_blksize;
    r.st_flags = 0;
    r.st_gen = 0;
    r.st_lspare = 0;
    r.st_qspare[0] = 0;
    r.st_qspare[1] = 0;
    r.statx_mask = x.stx_mask;
    r.statx_spare = 0;
}

}  // namespace

int fstatat(int dirfd, const char* path, StatRecord* out, int flags) {
    // The kernel writes the whole `statx` buffer, with 0 in what it does not
    // know, so neither buffer needs clearing first.
    struct statx x;
    if (unix::statx(dirfd, path, flags, WANTED, &x) != 0) return -1;
    fill(*out, x);
    return 0;
}

int stat(const char* path, StatRecord* out) { return fstatat(AT_FDCWD, path, out, 0); }

int lstat(const char* path, StatRecord* out) { return fstatat(AT_FDCWD, path, out, AT_SYMLINK_NOFOLLOW); }

int fstat(int fd, StatRecord* out) { return fstatat(fd, "", out, AT_EMPTY_PATH); }

}  // namespace quon::sys::unix::compat
