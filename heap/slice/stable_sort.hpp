// Stable in-place sorting of slices: a natural merge sort.
//
// The slice is walked from the end, taking the runs already present (a
// strictly descending run is reversed, which keeps equal elements in order);
// runs shorter than MIN_RUN are lengthened by insertion. Runs are kept on a
// stack and merged under balance rules that keep every run longer than the
// two newer ones together, so the stack stays logarithmic and every element
// takes part in O(log n) merges. A merge moves the shorter run into a buffer
// of half the slice's length, allocated once per sort.
//
// Equal elements keep their input order. A comparison that is not a strict
// weak order never leads outside the slice and leaves it a permutation; one
// that throws leaves every element in the slice exactly once (a guard puts
// buffered elements back).
#pragma once

#include <new>

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "base/slice/sort/insertion.hpp"
#include "heap/vec/vec.hpp"

namespace quon::slice {
namespace sorting {

// Shorter natural runs are extended to this length by insertion.
inline constexpr usize MIN_RUN = 10;

// The merge buffer: room for half the slice. Its slots come to life the first
// time a merge needs them and stay alive (as moved-from objects) until the
// sort ends, so each merge costs moves only, not constructions and
// destructions.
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
        const usize assigned = count < live_ ? count : live_;
        for (usize i = 0; i < assigned; ++i) buf[i] = static_cast<T&&>(src[i]);
        for (usize i = assigned; i < count; ++i) ::new (static_cast<void*>(buf + i)) T(static_cast<T&&>(src[i]));
        if (count > live_) live_ = count;
        return buf;
    }

private:
    Vec<T> storage_;  // length 0: the live slots are managed here, not by the vector
    usize live_;
};

// Buffered elements not yet merged, [start, end), and the gap in the slice
// that they go into: when the merge ends, normally or by an exception from
// the comparison, what is left moves to `dest`, so the slice again holds
// every element once.
template <class T>
struct MergeHole {
    T* start;
    T* end;
    T* dest;

    MergeHole(T* from, T* to, T* gap) : start(from), end(to), dest(gap) {}
    MergeHole(const MergeHole&) = delete;
    MergeHole& operator=(const MergeHole&) = delete;
    ~MergeHole() {
        for (T* p = start; p < end; ++p) *dest++ = static_cast<T&&>(*p);
    }
};

// v[..mid] and v[mid..len] are sorted; merges them into v[..len], moving the
// shorter run into `buffer`. Equal elements: left before right.
template <class T, class Less>
void merge(T* v, usize len, usize mid, MergeBuffer<T>& buffer, Less& less) {
    T* const v_mid = v + mid;
    T* const v_end = v + len;
    if (mid <= len - mid) {
        // Left run into the buffer; merge forwards from the front.
        T* buf = buffer.take(v, mid);
        MergeHole<T> hole(buf, buf + mid, v);
        T* right = v_mid;
        while (hole.start < hole.end && right < v_end) {
            if (less(*right, *hole.start))
                *hole.dest++ = static_cast<T&&>(*right++);
            else
                *hole.dest++ = static_cast<T&&>(*hole.start++);
        }
    } else {
        // Right run into the buffer; merge backwards from the end.
        T* buf = buffer.take(v_mid, len - mid);
        MergeHole<T> hole(buf, buf + (len - mid), v_mid);
        T* left = v_mid;
        T* out = v_end;
        while (v < left && hole.start < hole.end) {
            if (less(*(hole.end - 1), *(left - 1)))
                *--out = static_cast<T&&>(*--left);
            else
                *--out = static_cast<T&&>(*--hole.end);
            hole.dest = left;  // the gap is [left, out); what remains fills it from `left`
        }
    }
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

    usize end = len;
    while (end > 0) {
        usize start = end - 1;
        if (start > 0) {
            --start;
            if (less(v[start + 1], v[start])) {
                while (start > 0 && less(v[start], v[start - 1])) --start;
                for (usize i = start, j = end - 1; i < j; ++i, --j) sorting::swap_elements(v[i], v[j]);
            } else {
                while (start > 0 && !less(v[start], v[start - 1])) --start;
            }
        }
        while (start > 0 && end - start < MIN_RUN) {
            --start;
            sorting::insert_head(v + start, end - start, less);
        }

        runs[n++] = Run{start, end - start};
        end = start;

        usize r;
        while (collapse(runs, n, r) || (n == MAX_RUNS && (r = n - 2, true))) {
            const Run left = runs[r + 1];
            const Run right = runs[r];
            merge(v + left.start, left.len + right.len, left.len, buffer, less);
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
