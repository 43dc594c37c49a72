// The hash-table hashing of the library: `DefaultHasher`, `RandomState` and
// the per-thread `KEYS`, with `Hash` for the library's own texts.
#pragma once

#include "base/hash/hash.hpp"
#include "base/hash/sip_hasher.hpp"
#include "heap/hash/string.hpp"
#include "hosted/collections/hash/default_hasher.hpp"
#include "hosted/collections/hash/keys.hpp"
#include "hosted/collections/hash/random_state.hpp"
