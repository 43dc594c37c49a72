// Stand-in for the descriptor-to-descriptor file copy and its state record.
//
// The contract of the original:
//   copyfile_state_alloc()   a new state, or null with `errno` set;
//   fcopyfile(from, to, state, flags)
//                            copies what `flags` selects from the open file
//                            `from` to the open file `to`: COPYFILE_DATA the
//                            bytes, COPYFILE_STAT the permission bits and
//                            times, COPYFILE_XATTR the extended attributes,
//                            COPYFILE_ACL the access-control list; 0, or −1
//                            with `errno` set;
//   copyfile_state_get(state, COPYFILE_STATE_COPIED, &count)
//                            the number of data bytes copied so far, into a
//                            64-bit signed count; 0, or −1 with EINVAL for a
//                            selector it does not know;
//   copyfile_state_free(state)
//                            releases the state; 0.
//
// Here the bytes move inside the kernel, from the current position of
// `from` to the current position of `to`, in the first way the kernel
// accepts for the pair:
//   1. `copy_file_range`, until it reports EXDEV, EINVAL, EOPNOTSUPP or
//      ENOSYS (it refuses pipes, and some pairs of file systems);
//   2. `sendfile`, which also writes into a pipe, until it reports EINVAL,
//      EOPNOTSUPP or ENOSYS;
//   3. a `read`/`write` loop through a heap buffer, only when the kernel
//      refuses both.
// A level that gives up hands the rest on to the next one: the positions
// of both descriptors already stand after what it moved. A call
// interrupted by a signal is repeated at every level, so a signal never
// leaves a partial copy behind a reported failure.
//
// Differences:
//   - Ownership is never changed: the copy belongs to the caller, as a file
//     it created itself would.
//   - COPYFILE_STAT sets the permission bits (`fchmod`, with the set-id and
//     sticky bits) and the access and modification times (`futimens`, to
//     the nanosecond) as the source had them when the call began; file
//     flags do not exist here.
//   - COPYFILE_XATTR copies every extended attribute the caller may read.
//     An attribute the destination refuses (its file system does not
//     support the name space: EOPNOTSUPP; the caller may not set it: EPERM
//     or EACCES; the value is too large there: E2BIG or ENOSPC) is skipped,
//     and one that disappears while being copied (ENODATA) too.
//   - COPYFILE_ACL alone copies nothing: access-control lists are extended
//     attributes here ("system.posix_acl_access") and travel with
//     COPYFILE_XATTR.
//   - The state holds the copied count only.
#pragma once

#include "base/core/types.hpp"

namespace quon::sys::unix::compat {

struct copyfile_state;
using copyfile_state_t = copyfile_state*;
using copyfile_flags_t = u32;

inline constexpr copyfile_flags_t COPYFILE_ACL = 1u << 0;
inline constexpr copyfile_flags_t COPYFILE_STAT = 1u << 1;
inline constexpr copyfile_flags_t COPYFILE_XATTR = 1u << 2;
inline constexpr copyfile_flags_t COPYFILE_DATA = 1u << 3;
inline constexpr copyfile_flags_t COPYFILE_SECURITY = COPYFILE_STAT | COPYFILE_ACL;
inline constexpr copyfile_flags_t COPYFILE_METADATA = COPYFILE_SECURITY | COPYFILE_XATTR;
inline constexpr copyfile_flags_t COPYFILE_ALL = COPYFILE_METADATA | COPYFILE_DATA;

// The selector of the copied count, a 64-bit signed value.
inline constexpr u32 COPYFILE_STATE_COPIED = 8;

copyfile_state_t copyfile_state_alloc();
int copyfile_state_free(copyfile_state_t state);
int copyfile_state_get(copyfile_state_t state, u32 flag, void* result);
int fcopyfile(int from, int to, copyfile_state_t state, copyfile_flags_t flags);

}  // namespace quon::sys::unix::compat
