/*
 * Passes both kinds of sync to the system call wrappers, returning their results unchanged.
 */
#include "hosted/sys/unix/compat/full_fsync.hpp"

#include "hosted/sys/unix/calls/fs.hpp"

namespace quon::sys::unix::compat {

int fcntl_full_fsync(int fd) { return unix::fsync(fd); }

int fcntl_full_fsync_data(int fd) { return unix::fdatasync(fd); }

}  // namespace quon::sys::unix::compat
