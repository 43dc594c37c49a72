// The symbol-table lookup both readers share: among symbols sorted by
// address, the one with the greatest address not above the looked-up one.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize {

// `Sym` has `name` (bytes) and `address`. An exact match wins; no symbol
// at or below `address` gives none.
template <class Sym>
[[nodiscard]] Option<Slice<const u8>> nearest_symbol_name(Slice<const Sym> syms, u64 address) {
    // The first symbol above the address; the one before it is the answer.
    usize lo = 0;
    usize hi = syms.len();
    while (lo < hi) {
        const usize mid = lo + (hi - lo) / 2;
        if (syms[mid].address <= address) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == 0) return None;
    return Some(syms[lo - 1].name);
}

}  // namespace quon::symbolize

#pragma GCC visibility pop
