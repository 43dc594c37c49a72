// Unstable in-place sorting of slices (pattern-defeating quicksort): no
// allocation, O(n log n) comparisons at worst, equal elements in no
// particular order. The stable sort, which needs a buffer, is in the heap
// layer (heap/slice/stable_sort.hpp).
//
// A comparison `less(a, b)` that is not a strict weak order gives an
// unspecified order but never reaches outside the slice, and the slice holds
// the same elements afterwards. A comparison that throws leaves every element
// in the slice exactly once.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "base/slice/sort/pdqsort.hpp"

namespace quon::slice {

// Sorts by `less(a, b)` ("a goes before b").
template <Sortable T, class Less>
void sort_unstable_by(Slice<T> v, Less&& less) {
    sorting::quicksort(v.data(), v.len(), less);
}

// Sorts by the element type's `<`.
template <Sortable T>
void sort_unstable(Slice<T> v) {
    auto less = [](const T& a, const T& b) { return a < b; };
    sorting::quicksort(v.data(), v.len(), less);
}

}  // namespace quon::slice
