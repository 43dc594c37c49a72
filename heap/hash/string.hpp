// `Hash` for `String`: the same bytes as its `str`, so that an owned text and
// a borrowed one of the same contents hash alike (a table keyed by `String`
// can be searched with a `str`).
#pragma once

#include "base/hash/hash.hpp"
#include "heap/string/string.hpp"

namespace quon::hash {

template <>
struct Hash<String> {
    template <IsHasher H>
    [[gnu::always_inline]] static void hash(const String& text, H& state) {
        Hash<str>::hash(text.as_str(), state);
    }
};

}  // namespace quon::hash
