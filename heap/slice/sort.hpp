// Sorting of slices and vectors: `sort` and `sort_by` (stable merge sort,
// allocates a buffer of half the length), `sort_unstable` and
// `sort_unstable_by` (pattern-defeating quicksort, no allocation).
// `less(a, b)` says whether a goes before b.
#pragma once

#include "base/slice/sort.hpp"
#include "heap/slice/stable_sort.hpp"
#include "heap/vec/vec.hpp"

namespace quon::slice {

template <Sortable T>
void sort(Vec<T>& v) {
    sort(v.as_mut_slice());
}
template <Sortable T, class Less>
void sort_by(Vec<T>& v, Less&& less) {
    sort_by(v.as_mut_slice(), less);
}
template <Sortable T>
void sort_unstable(Vec<T>& v) {
    sort_unstable(v.as_mut_slice());
}
template <Sortable T, class Less>
void sort_unstable_by(Vec<T>& v, Less&& less) {
    sort_unstable_by(v.as_mut_slice(), less);
}

}  // namespace quon::slice
