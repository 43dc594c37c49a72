// Heapsort: the unstable sort's fall-back when partitions keep coming out
// unbalanced; O(n log n) whatever the input. Elements only ever trade places,
// so the slice stays a permutation at every comparison.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/sort/insertion.hpp"

namespace quon::slice::sorting {

// Restores the max-heap property below `node` within v[..end].
template <class T, class Less>
inline void sift_down(T* v, usize end, usize node, Less& less) {
    for (;;) {
        usize child = 2 * node + 1;
        if (child >= end) return;
        if (child + 1 < end && less(v[child], v[child + 1])) ++child;
        if (!less(v[node], v[child])) return;
        swap_elements(v[node], v[child]);
        node = child;
    }
}

template <class T, class Less>
void heapsort(T* v, usize len, Less& less) {
    // Slices of fewer than two elements are sorted; the loops do nothing.
    for (usize i = len / 2; i-- > 0;) sift_down(v, len, i, less);
    for (usize end = len; end-- > 1;) {
        swap_elements(v[0], v[end]);
        sift_down(v, end, 0, less);
    }
}

}  // namespace quon::slice::sorting
