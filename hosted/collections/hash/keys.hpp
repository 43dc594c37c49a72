// `KEYS`: the calling thread's pair of random hash keys, the seed of every
// `RandomState` built on that thread.
//
// The pair is filled on the thread's first access with 16 bytes from the
// system's random source (the first 8 as `k0`, the next 8 as `k1`, native
// order). It has no destructor, so it registers nothing at thread exit and
// stays usable until the thread's storage goes.
//
// The storage lives in the shared library; programs reach it through the
// exported accessor `__quon_hash_keys_getit`, so a `RandomState` built by
// inline code in a program sees the same per-thread pair as the library.
#pragma once

#include "base/core/types.hpp"
#include "hosted/thread/local.hpp"

namespace quon::collections::hash {

struct Keys {
    u64 k0;
    u64 k1;
};

}  // namespace quon::collections::hash

// The calling thread's keys, filled on first use; never null.
extern "C" [[gnu::visibility("default")]] quon::collections::hash::Keys* __quon_hash_keys_getit();

namespace quon::collections::hash {

inline constexpr thread::LocalKey<Keys> KEYS{&__quon_hash_keys_getit};

}  // namespace quon::collections::hash
