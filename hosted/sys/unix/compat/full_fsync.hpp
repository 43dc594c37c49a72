// Stand-in for `fcntl(fd, F_FULLFSYNC)`.
//
// The contract of the original: it writes the file's data and metadata to
// the device and asks the device to empty its own write cache onto the
// medium, which a plain `fsync` there does not do; 0, or −1 with `errno` set.
//
// This kernel's `fsync` already ends with a cache flush of the device, so the
// stand-in is `fsync` for a full sync and `fdatasync` for a sync of the data
// (the original makes no such distinction: both of its callers get the full
// sync). `fdatasync` leaves out metadata not needed to read the data back,
// such as the times.
#pragma once

namespace quon::sys::unix::compat {

// The data and all metadata.
int fcntl_full_fsync(int fd);
// The data and the metadata needed to read it back.
int fcntl_full_fsync_data(int fd);

}  // namespace quon::sys::unix::compat
