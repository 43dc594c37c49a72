/*
 * Splits a path list lazily, one owned path per call, keeping empty pieces: "a", two separators
 * and "b" give "a", an empty path and "b".
 */
#include "hosted/sys/unix/os_paths.hpp"

#include "hosted/sys/unix/memchr.hpp"

namespace quon::sys::unix::os {

Option<path::PathBuf> SplitPaths::next() {
    if (finished_) return None;
    const Option<usize> at = unix::memchr(PATH_SEPARATOR, rest_);
    Slice<const u8> piece = rest_;
    if (at.is_some()) {
        piece = Slice<const u8>(rest_.data(), at.value());
        rest_ = Slice<const u8>(rest_.data() + at.value() + 1, rest_.len() - at.value() - 1);
    } else {
        // The last piece ends the iteration through this flag, since an empty rest_ still counts
        // as a piece.
        finished_ = true;
    }
    return Some(path::PathBuf(ffi::OsString::from_vec(Vec<u8>::from_slice(piece))));
}

}  // namespace quon::sys::unix::os
