/*
 * Unwraps both borrowed paths and leaves the copying to the Unix layer.
 */
#include "hosted/fs/copy.hpp"

#include "hosted/sys/unix/fs/copy.hpp"

namespace quon::fs {

io::Result<u64> copy(AsPath from, AsPath to) { return sys::unix::fs::copy(from.get(), to.get()); }

}  // namespace quon::fs
