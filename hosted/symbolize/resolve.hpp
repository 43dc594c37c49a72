// Address lookup: the loaded image holding an address, its file opened and
// parsed (kept in a four-entry cache, most recently used first), and the
// symbols found for the address. Callers hold the backtrace lock.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/symbolize/demangle.hpp"
#include "hosted/symbolize/libraries.hpp"

// The readers are the library's own business: none of their symbols is
// exported.
#pragma GCC visibility push(hidden)

namespace quon::symbolize {

// One symbol for an address: a frame's function (with a location when the
// debugging information gives one) or a symbol-table entry (name only).
struct Symbol {
    u64 addr;  // the looked-up address, as the image's tables state it
    Option<Slice<const u8>> name;
    Option<Slice<const u8>> filename;
    Option<u32> lineno;
    Option<u32> colno;

    [[nodiscard]] Option<SymbolName> symbol_name() const {
        if (name.is_none()) return None;
        return Some(SymbolName::new_(name.value()));
    }
};

class SymbolSink {
public:
    virtual void symbol(const Symbol& s) = 0;

protected:
    ~SymbolSink() = default;
};

// Yields the symbols for the instruction address `ip` (a return address: the
// byte before it is looked up), innermost inlined function first. The data
// the symbols point at is valid during the call only.
void resolve(usize ip, SymbolSink& sink);

// Forgets the image list and every cached mapping, so that the next lookup
// starts afresh (for tests that replace the image list).
void reset_cache_for_testing();

}  // namespace quon::symbolize

#pragma GCC visibility pop
