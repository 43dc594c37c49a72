/*
 * Supplies the panic and the error value with which stream loops report bad or incomplete
 * transfers.
 */
#include "hosted/io/loop.hpp"

#include "base/panicking/entry.hpp"

namespace quon::io::detail {

void transfer_exceeds_buffer() { panicking::panic("assertion failed: n <= buf.len()"); }

Error write_zero() { return Error::new_(ErrorKind::WriteZero, "failed to write whole buffer"); }

}  // namespace quon::io::detail
