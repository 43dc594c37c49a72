// `RandomState`: a pair of keys from which keyed `DefaultHasher`s are built,
// so that the hashes of one table are unpredictable to whoever picks its keys.
//
// Key rule: `new_()` takes the calling thread's `KEYS` pair as it is and then
// adds 1 (wrapping) to the thread's `k0`. Two `RandomState` values built on
// one thread therefore always differ in `k0` (until 2^64 constructions), while
// constructing one costs no system call after the thread's first. `k1` stays
// the thread's secret throughout.
//
// Debug shows "RandomState { .. }" (padded like a text) and never the keys.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/hash/hash.hpp"
#include "base/hash/sip_hasher.hpp"
#include "hosted/collections/hash/default_hasher.hpp"
#include "hosted/collections/hash/keys.hpp"

namespace quon::collections::hash {

class RandomState {
public:
    // A fresh pair from this thread's `KEYS` (see the key rule above).
    [[nodiscard]] static RandomState new_() {
        return KEYS.with([](Keys& keys) {
            const RandomState state(keys.k0, keys.k1);
            keys.k0 += 1;
            return state;
        });
    }
    [[nodiscard]] static RandomState default_() { return new_(); }
    RandomState() : RandomState(new_()) {}

    // A `DefaultHasher` keyed with this pair; every call gives the same start.
    [[nodiscard]] DefaultHasher build_hasher() const {
        return DefaultHasher(quon::hash::SipHasher13::new_with_keys(k0_, k1_));
    }

    // The hash of `value` alone under this pair.
    template <class T>
    [[nodiscard]] u64 hash_one(const T& value) const {
        return quon::hash::hash_one(build_hasher(), value);
    }

private:
    RandomState(u64 k0, u64 k1) : k0_(k0), k1_(k1) {}

    u64 k0_;
    u64 k1_;
};

}  // namespace quon::collections::hash

namespace quon::fmt {

// "RandomState { .. }" through `pad`.
template <>
struct Impl<collections::hash::RandomState, Debug> {
    static Result fmt(const collections::hash::RandomState&, Formatter& f);
};

}  // namespace quon::fmt
