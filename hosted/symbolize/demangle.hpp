// The demangler interface: a symbol's name bytes and, when the bytes are
// valid UTF-8 and a demangler accepts them, the demangled text. C++ names
// have no trailing hash, so the forms with and without it are one.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"

// The readers are the library's own business: none of their symbols is
// exported.
#pragma GCC visibility push(hidden)

namespace quon::symbolize {

struct SymbolName {
    Slice<const u8> bytes;
    Option<Vec<u8>> demangled;  // valid UTF-8 when present

    [[nodiscard]] static SymbolName new_(Slice<const u8> bytes);
    // The text the name shows: the demangled form, with or without the
    // hash (the same here).
    [[nodiscard]] Slice<const u8> demangled_text(bool without_hash) const {
        (void)without_hash;
        return demangled.value().as_slice();
    }
};

}  // namespace quon::symbolize

#pragma GCC visibility pop
