// What the provided I/O loops share: the one retry rule, the check of the
// count a stream reports, and the error of an incomplete write.
//
// An operation that fails with `Interrupted` is simply made again. Every loop
// of the stream interfaces goes through `retry_interrupted`, so none of them
// ever returns that kind.
#pragma once

#include "hosted/io/error.hpp"
#include "hosted/sys/unix/cvt.hpp"

namespace quon::io::detail {

using sys::unix::retry_interrupted;

// Panics with "assertion failed: n <= buf.len()": a stream reported moving
// more bytes than it was offered.
[[noreturn, gnu::cold]] void transfer_exceeds_buffer();

// `WriteZero` "failed to write whole buffer": a complete write got nowhere.
[[gnu::cold]] Error write_zero();

}  // namespace quon::io::detail
