/*
 * Converts a NulError holding the position and an empty vector into an io::Error.
 */
#include "hosted/sys_common/small_c_string.hpp"

#include "heap/vec/vec.hpp"

namespace quon::sys_common::detail {

io::Error nul_byte_error(usize position) { return io::from(ffi::NulError(position, Vec<u8>())); }

}  // namespace quon::sys_common::detail
