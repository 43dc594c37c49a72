#include "hosted/collections/hash/keys.hpp"

#include "hosted/sys/unix/rand.hpp"

namespace quon::collections::hash::detail {

static Keys fresh_keys() {
    const sys::unix::rand::KeyPair pair = sys::unix::rand::hashmap_random_keys();
    return Keys{pair.k0, pair.k1};
}

// The storage; reached only through the exported accessor below.
QUON_THREAD_LOCAL(Keys, KEYS_STORAGE, fresh_keys());

}  // namespace quon::collections::hash::detail

extern "C" quon::collections::hash::Keys* __quon_hash_keys_getit() {
    return quon::collections::hash::detail::KEYS_STORAGE_QuonThreadLocal::__getit();
}
