// The decompressor of zlib streams (compressed debugging sections). The
// system's zlib is loaded the first time a stream is met, so that neither
// the library nor any program that never decompresses depends on it or pays
// for loading it.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"

// The readers are the library's own business: none of their symbols is
// exported.
#pragma GCC visibility push(hidden)

namespace quon::symbolize::zlib {

// Decompresses the zlib stream `input` into `output`. True only when the
// stream is sound and fills `output` exactly; false too when zlib cannot be
// loaded. Bytes of `output` are unspecified after a failure.
[[nodiscard]] bool uncompress_exact(Slice<const u8> input, Slice<u8> output);

// Forgets the outcome of loading zlib, so that the next stream loads it
// again (for tests that make the loading fail).
void reset_for_testing();

}  // namespace quon::symbolize::zlib

#pragma GCC visibility pop
