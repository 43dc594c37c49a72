// The symbol-table lookup both readers share: among symbols sorted by
// address, the one with the greatest address not above the looked-up one.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize {

// How many of `entries` (sorted by `address`) lie at or below `address`:
// the one before that index is the nearest at or below it.
template <class Entry>
[[nodiscard]] usize count_at_or_below(Slice<const Entry> entries, u64 address) {
    usize lo = 0;
    usize hi = entries.len();
    while (lo < hi) {
        const usize mid = lo + (hi - lo) / 2;
        if (entries[mid].address <= address) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// `Sym` has `name` (bytes) and `address`. An exact match wins; no symbol
// at or below `address` gives none.
template <class Sym>
[[nodiscard]] Option<Slice<const u8>> nearest_symbol_name(Slice<const Sym> syms, u64 address) {
    const usize n = count_at_or_below(syms, address);
    if (n == 0) return None;
    return Some(syms[n - 1].name);
}

}  // namespace quon::symbolize

#pragma GCC visibility pop
