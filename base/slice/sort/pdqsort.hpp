// The unstable sort: pattern-defeating quicksort (Orson Peters, 2021).
//
// Quicksort with block partitioning, median-of-medians pivots on longer
// slices, detection of sorted, reversed and repetitive inputs, and a heapsort
// fall-back once `limit` unbalanced partitions have been seen, which bounds
// the running time by O(n log n). The recursion always descends into the
// shorter side, so its depth is at most log2(n). No allocation.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/sort/heapsort.hpp"
#include "base/slice/sort/insertion.hpp"
#include "base/slice/sort/partition.hpp"

namespace quon::slice::sorting {

// From this length the pivot is a median of three medians of three.
inline constexpr usize SHORTEST_MEDIAN_OF_MEDIANS = 50;
// This many exchanges in the pivot choice means every comparison saw
// descending order.
inline constexpr usize MAX_SWAPS = 4 * 3;
// Partial insertion sort repairs at most this many out-of-place elements,
// and only in slices of at least SHORTEST_SHIFTING elements.
inline constexpr usize MAX_STEPS = 5;
inline constexpr usize SHORTEST_SHIFTING = 50;
// A repair moves an element at most this many places; one that lies farther
// away ends the attempt, so a long sorted run with a few far-off elements
// costs a scan, not a shift of the whole run at every level.
inline constexpr usize MAX_SHIFT = 8;

// Sorts a nearly sorted slice by moving a few elements; gives up (returning
// false) after MAX_STEPS repairs. Returns true when v is sorted.
template <class T, class Less>
bool partial_insertion_sort(T* v, usize len, Less& less) {
    usize i = 1;
    for (usize step = 0; step < MAX_STEPS; ++step) {
        while (i < len && !less(v[i], v[i - 1])) ++i;
        if (i == len) return true;
        if (len < SHORTEST_SHIFTING) return false;
        swap_elements(v[i - 1], v[i]);
        if (!shift_tail_limited(v, i, MAX_SHIFT, less)) return false;
        if (!insert_head_limited(v + i, len - i, MAX_SHIFT, less)) return false;
    }
    return false;
}

// Scatters three elements around the middle to random places, to break the
// pattern that made the last partition unbalanced. The generator is a 32-bit
// xorshift (Marsaglia, 2003) seeded with the length, so a given input is
// always sorted the same way.
template <class T>
void break_patterns(T* v, usize len) {
    if (len < 8) return;
    u32 state = static_cast<u32>(len);
    auto draw32 = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    auto draw64 = [&] {
        const u64 high = draw32();
        return static_cast<usize>((high << 32) | draw32());
    };
    usize modulus = 1;
    while (modulus < len) modulus <<= 1;
    const usize pos = len / 4 * 2;
    for (usize i = 0; i < 3; ++i) {
        usize other = draw64() & (modulus - 1);
        if (other >= len) other -= len;
        swap_elements(v[pos - 1 + i], v[other]);
    }
}

struct PivotChoice {
    usize pivot;
    bool likely_sorted;
};

// Picks a pivot from the middle quarters (len > MAX_INSERTION). A slice in
// which every comparison of the choice found descending order is reversed
// first, since it is probably descending as a whole.
template <class T, class Less>
PivotChoice choose_pivot(T* v, usize len, Less& less) {
    usize a = len / 4 * 1;
    usize b = len / 4 * 2;
    usize c = len / 4 * 3;
    usize swaps = 0;

    auto sort2 = [&](usize& x, usize& y) {
        if (less(v[y], v[x])) {
            usize t = x;
            x = y;
            y = t;
            ++swaps;
        }
    };
    auto sort3 = [&](usize& x, usize& y, usize& z) {
        sort2(x, y);
        sort2(y, z);
        sort2(x, y);
    };
    auto median_around = [&](usize& x) {
        usize lo = x - 1;
        usize hi = x + 1;
        sort3(lo, x, hi);
    };

    if (len >= SHORTEST_MEDIAN_OF_MEDIANS) {
        median_around(a);
        median_around(b);
        median_around(c);
    }
    sort3(a, b, c);

    if (swaps < MAX_SWAPS) return {b, swaps == 0};
    for (usize i = 0, j = len - 1; i < j; ++i, --j) swap_elements(v[i], v[j]);
    return {len - 1 - b, true};
}

// Sorts v[..len]. `pred`, when not null, is the element just before the
// slice, not greater than any element in it. `limit` is the number of
// unbalanced partitions left before switching to heapsort.
template <class T, class Less>
void recurse(T* v, usize len, const T* pred, u32 limit, Less& less) {
    bool was_balanced = true;
    bool was_partitioned = true;
    for (;;) {
        if (len <= MAX_INSERTION) {
            insertion_sort(v, len, less);
            return;
        }
        if (limit == 0) {
            heapsort(v, len, less);
            return;
        }
        if (!was_balanced) {
            break_patterns(v, len);
            --limit;
        }

        const PivotChoice choice = choose_pivot(v, len, less);
        if (was_balanced && was_partitioned && choice.likely_sorted) {
            if (partial_insertion_sort(v, len, less)) return;
        }

        // A pivot equal to the predecessor is the least value here: gather
        // all its equals in one pass; they are in their final place.
        if (pred != nullptr && !less(*pred, v[choice.pivot])) {
            const usize mid = partition_equal(v, len, choice.pivot, less);
            v += mid;
            len -= mid;
            continue;
        }

        const PartitionResult part = partition(v, len, choice.pivot, less);
        const usize mid = part.mid;
        const usize shorter = mid < len - mid ? mid : len - mid;
        was_balanced = shorter >= len / 8;
        was_partitioned = part.was_partitioned;

        T* left = v;
        T* pivot = v + mid;
        T* right = v + mid + 1;
        const usize left_len = mid;
        const usize right_len = len - mid - 1;
        if (left_len < right_len) {
            recurse(left, left_len, pred, limit, less);
            v = right;
            len = right_len;
            pred = pivot;
        } else {
            recurse(right, right_len, pivot, limit, less);
            v = left;
            len = left_len;
        }
    }
}

// Sorts v[..len] by `less` (a strict weak order for a sorted result; any
// other comparison still leaves a permutation of the input).
template <class T, class Less>
void quicksort(T* v, usize len, Less& less) {
    const u32 limit = len == 0 ? 0 : static_cast<u32>(64 - __builtin_clzll(static_cast<u64>(len)));
    recurse<T, Less>(v, len, nullptr, limit, less);
}

}  // namespace quon::slice::sorting
