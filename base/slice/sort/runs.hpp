// Finding the natural runs of the stable sort: the longest stretch ending at
// a given place that is already in order, with a strictly descending one
// reversed in place (it holds no equal elements, so reversing keeps the
// order of equal elements).
#pragma once

#include "base/core/types.hpp"
#include "base/slice/sort/insertion.hpp"
#include "base/slice/sort/merge.hpp"

namespace quon::slice::sorting {

// How far left of `start` an ascending (`descending` false: each element
// not less than the one before) or strictly descending run reaching it
// extends: the least s ≤ start such that the run holds for v[s..=start].
// For copy elements, whose comparisons are taken to be cheap, four pairs
// are compared at a time with one branch; that may compare up to three
// pairs beyond the run's start, all inside the slice. Other elements
// compare each pair once.
template <bool descending, class T, class Less>
inline usize extend_run(const T* v, usize start, Less& less) {
    // 1 when v[i - 1], v[i] continue the run, else 0.
    auto in_order = [&](usize i) -> unsigned {
        if constexpr (descending)
            return less(v[i], v[i - 1]) ? 1 : 0;
        else
            return less(v[i], v[i - 1]) ? 0 : 1;
    };
    if constexpr (copy_elements<T>) {
        while (start >= 4) {
            const unsigned all = in_order(start) & in_order(start - 1) & in_order(start - 2) & in_order(start - 3);
            if (all == 0) break;
            start -= 4;
        }
    } else {
        // Two steps per round, each pair compared once.
        while (start >= 2) {
            if (!in_order(start)) return start;
            if (!in_order(start - 1)) return start - 1;
            start -= 2;
        }
    }
    while (start > 0 && in_order(start)) --start;
    return start;
}

// The start of the natural run that ends at v[end - 1] (end ≥ 1); a
// strictly descending one is reversed, so v[start..end] is sorted.
template <class T, class Less>
inline usize natural_run(T* v, usize end, Less& less) {
    usize start = end - 1;
    if (start == 0) return 0;
    --start;
    if (less(v[start + 1], v[start])) {
        start = extend_run<true>(v, start, less);
        for (usize i = start, j = end - 1; i < j; ++i, --j) swap_elements(v[i], v[j]);
    } else {
        start = extend_run<false>(v, start, less);
    }
    return start;
}

}  // namespace quon::slice::sorting
