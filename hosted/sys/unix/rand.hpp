// The system's random source: `fill_bytes` and the hash-table keys built
// from it.
//
// Source order: `getentropy`, looked up by name on first use (so a system
// without it still loads the library), in pieces of at most 256 bytes, the
// most one call accepts; where it is absent, "/dev/urandom", opened and read
// for each request.
//
// Where `getentropy` exists but the kernel refuses the system call beneath
// it (a sandbox's system-call filter answering ENOSYS), `getentropy` counts
// as absent from then on: this request and every later one read
// "/dev/urandom". Any other failure of `getentropy` panics.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"

namespace quon::sys::unix::rand {

// Fills `buffer` with random bytes. Panics with "unexpected getentropy
// error: " and the error number in decimal when `getentropy` fails other than
// with ENOSYS; with "failed to open /dev/urandom: " or "failed to read
// /dev/urandom: " and the error's Debug form when that file cannot be opened
// or read in full.
void fill_bytes(Slice<u8> buffer);

struct KeyPair {
    u64 k0;
    u64 k1;
};

// 16 fresh random bytes: the first 8 as `k0`, the next 8 as `k1`, native order.
[[nodiscard]] KeyPair hashmap_random_keys();

}  // namespace quon::sys::unix::rand
