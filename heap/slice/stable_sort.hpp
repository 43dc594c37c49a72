// Stable in-place sorting of slices: a natural merge sort.
//
// The slice is walked from the end, taking the runs already present (a
// strictly descending run is reversed, which keeps equal elements in order).
// Where the run found is shorter than MIN_NATURAL_RUN, the stretch of up to
// CHUNK elements that ends with it is sorted in one piece instead, by passes
// that merge from both ends at once and alternate between the slice and the
// buffer (base/slice/sort/scratch_sort.hpp), and becomes the run. Runs are
// kept on a stack and merged under balance rules that keep every run longer
// than the two newer ones together, so the stack stays logarithmic and every
// element takes part in O(log n) merges. A merge first leaves alone what is
// already in place at either end, then moves the shorter rest into the
// buffer and merges back into the gap (base/slice/sort/merge.hpp). The
// buffer holds half the slice and is allocated once per sort.
//
// Why chunks: extending each short run to ten elements by insertion and
// merging from there costs a mispredicted branch on about every other
// comparison of a random input, and a merge through the buffer moves one
// and a half elements per element merged; a chunk costs neither (its passes
// choose without branches and move each element once per pass), and natural
// runs of 32 and more, the inputs that are mostly in order, are still taken
// as they are.
//
// Equal elements keep their input order. A comparison that is not a strict
// weak order never leads outside the slice and leaves it a permutation; one
// that throws leaves every element in the slice exactly once (guards put
// buffered elements back).
#pragma once

#include <new>

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "base/slice/sort/insertion.hpp"
#include "base/slice/sort/merge.hpp"
#include "base/slice/sort/runs.hpp"
#include "base/slice/sort/scratch_sort.hpp"
#include "heap/vec/vec.hpp"

namespace quon::slice {
namespace sorting {

// A natural run shorter than this is not kept as it is: the stretch of up to
// CHUNK elements that ends with it is sorted in one piece instead. A chunk
// and its scratch space stay in the second-level cache for 8- and 16-byte
// elements; longer chunks measured faster on random inputs but reach far
// into a long sorted run that happens to precede a short one (a sorted
// slice with a few elements appended), which then gets sorted again.
inline constexpr usize MIN_NATURAL_RUN = 32;
inline constexpr usize CHUNK = 4096;

// The merge buffer: room for half the slice. For elements that need moving
// (not copy_elements), a slot comes to life the first time it is needed and
// stays alive (as a moved-from object) until the sort ends, so each merge
// costs moves only, not constructions and destructions. Copy elements are
// copied into raw storage and need no bookkeeping.
template <class T>
class MergeBuffer {
public:
    explicit MergeBuffer(usize capacity) : storage_(Vec<T>::with_capacity(capacity)), live_(0) {}
    MergeBuffer(const MergeBuffer&) = delete;
    MergeBuffer& operator=(const MergeBuffer&) = delete;
    ~MergeBuffer() {
        T* buf = storage_.data();
        for (usize i = 0; i < live_; ++i) buf[i].~T();
    }

    // Moves src[..count) into the buffer and returns its start.
    T* take(T* src, usize count) {
        T* buf = storage_.data();
        if constexpr (copy_elements<T>) {
            relocate_forward(buf, src, count);
        } else {
            const usize assigned = count < live_ ? count : live_;
            for (usize i = 0; i < assigned; ++i) buf[i] = static_cast<T&&>(src[i]);
            for (usize i = assigned; i < count; ++i) ::new (static_cast<void*>(buf + i)) T(static_cast<T&&>(src[i]));
            if (count > live_) live_ = count;
        }
        return buf;
    }

    // The first `count` slots as scratch space: brings the ones not yet
    // alive to life by moving donor[i] in and back out.
    T* scratch(usize count, T* donor) {
        T* buf = storage_.data();
        if constexpr (!copy_elements<T>) {
            for (usize i = live_; i < count; ++i) {
                ::new (static_cast<void*>(buf + i)) T(static_cast<T&&>(donor[i]));
                donor[i] = static_cast<T&&>(buf[i]);
            }
            if (count > live_) live_ = count;
        }
        (void)donor;
        return buf;
    }

private:
    Vec<T> storage_;  // length 0: the live slots are managed here, not by the vector
    usize live_;
};

// v[..mid] and v[mid..len] are sorted; merges them into v[..len]. Equal
// elements: left before right.
template <class T, class Less>
void merge_runs(T* v, usize len, usize mid, MergeBuffer<T>& buffer, Less& less) {
    // Left elements not greater than the first right one are in place, and
    // so are right elements not less than the last left one.
    const usize skip = gallop_prefix(v, mid, GALLOP_WALK<T>, [&](const T& x) { return !less(v[mid], x); });
    if (skip == mid) return;
    v += skip;
    len -= skip;
    mid -= skip;
    len -= gallop_suffix(v + mid, len - mid, GALLOP_WALK<T>, [&](const T& x) { return !less(x, v[mid - 1]); });
    if (len == mid) return;
    if (mid <= len - mid)
        merge_forward(v, mid, len, buffer.take(v, mid), less);
    else
        merge_backward(v, mid, len, buffer.take(v + mid, len - mid), less);
}

struct Run {
    usize start;
    usize len;
};

// Which pair of runs to merge next, if any: runs[r] and runs[r + 1] (newest last).
inline bool collapse(const Run* runs, usize n, usize& r) {
    if (n >= 2 && (runs[n - 1].start == 0 || runs[n - 2].len <= runs[n - 1].len ||
                   (n >= 3 && runs[n - 3].len <= runs[n - 2].len + runs[n - 1].len) ||
                   (n >= 4 && runs[n - 4].len <= runs[n - 3].len + runs[n - 2].len))) {
        r = (n >= 3 && runs[n - 3].len < runs[n - 1].len) ? n - 3 : n - 2;
        return true;
    }
    return false;
}

// The balance rules make run lengths grow at least like Fibonacci numbers
// from the newest run down, so no slice in memory needs more than about 90
// runs at once; the stack is fixed, and merging early when it is full keeps
// the sort correct even if that bound were wrong.
inline constexpr usize MAX_RUNS = 128;

template <class T, class Less>
void merge_sort(T* v, usize len, Less& less) {
    if (len <= MAX_INSERTION) {
        // Insertion from the back; fewer than two elements are sorted already.
        for (usize i = len < 2 ? 0 : len - 1; i-- > 0;) sorting::insert_head(v + i, len - i, less);
        return;
    }

    MergeBuffer<T> buffer(len / 2);
    Run runs[MAX_RUNS];
    usize n = 0;
    // Chunks are sorted with the buffer as scratch space, so no longer than it.
    const usize chunk = CHUNK < len / 2 ? CHUNK : len / 2;
    const usize min_natural = MIN_NATURAL_RUN < chunk ? MIN_NATURAL_RUN : chunk;

    usize end = len;
    while (end > 0) {
        usize start = natural_run(v, end, less);
        if (start > 0 && end - start < min_natural) {
            start = end > chunk ? end - chunk : 0;
            sort_with_scratch(v + start, end - start, buffer.scratch(end - start, v + start), less);
        }

        runs[n++] = Run{start, end - start};
        end = start;

        usize r;
        while (collapse(runs, n, r) || (n == MAX_RUNS && (r = n - 2, true))) {
            const Run left = runs[r + 1];
            const Run right = runs[r];
            merge_runs(v + left.start, left.len + right.len, left.len, buffer, less);
            runs[r] = Run{left.start, left.len + right.len};
            for (usize i = r + 1; i + 1 < n; ++i) runs[i] = runs[i + 1];
            --n;
        }
    }
}

}  // namespace sorting

// Sorts stably by `less(a, b)` ("a goes before b").
template <Sortable T, class Less>
void sort_by(Slice<T> v, Less&& less) {
    sorting::merge_sort(v.data(), v.len(), less);
}

// Sorts stably by the element type's `<`.
template <Sortable T>
void sort(Slice<T> v) {
    auto less = [](const T& a, const T& b) { return a < b; };
    sorting::merge_sort(v.data(), v.len(), less);
}

}  // namespace quon::slice
