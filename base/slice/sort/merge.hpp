// Merging steps of the stable sort: two sorted runs become one, equal
// elements left before right. No allocation; the caller provides the room.
//
// Every step picks its source by selecting a pointer from the comparison's
// answer, not by a branch on it: on runs that interleave at random a branch
// on the answer is mispredicted about every other element, which costs more
// than the comparison. Runs that interleave in long stretches would predict
// well, so a counter notices when one side wins GALLOP_AFTER times in a row
// and the rest of that stretch is found by galloping (an exponential search
// followed by a binary one, as in McIlroy's "Optimistic Sorting and
// Information Theoretic Complexity", 1993) and moved as a block.
//
// Whatever the comparison answers, each step reads only elements that are
// still in their runs and moves each element exactly once, so a comparison
// that is no order leaves a permutation. One that throws leaves one as well:
// guards move what is still in flight back into the gap it came from.
#pragma once

#include <new>
#include <type_traits>

#include "base/core/types.hpp"

namespace quon::slice::sorting {

// Elements whose move is a copy of their bytes that leaves the source as it
// was, and that need no destruction: a merge of these may read an element it
// has already written elsewhere, so it can work from a source that stays
// intact and from both ends at once without bookkeeping.
template <class T>
inline constexpr bool copy_elements = std::is_trivially_copy_constructible_v<T> &&
                                      std::is_trivially_move_constructible_v<T> &&
                                      std::is_trivially_destructible_v<T>;

// Moves *src into the slot dst (a live or moved-from element, or for
// copy_elements raw storage).
template <class T>
inline void relocate(T* dst, T* src) noexcept {
    if constexpr (copy_elements<T>) {
        const T tmp(*src);
        ::new (static_cast<void*>(dst)) T(tmp);
    } else {
        *dst = static_cast<T&&>(*src);
    }
}

// From this many copy elements on, a move is one copy of bytes (which also
// brings the copies to life); shorter ones are not worth the call.
inline constexpr usize BLOCK_MOVE = 16;

// Moves src[..n] to dst[..n], front to back (dst may overlap src from below).
template <class T>
inline void relocate_forward(T* dst, T* src, usize n) noexcept {
    if constexpr (copy_elements<T>) {
        if (n >= BLOCK_MOVE) return mem::move(dst, src, n * sizeof(T));
    }
    for (usize i = 0; i < n; ++i) relocate(dst + i, src + i);
}

// Moves src[..n] to dst[..n], back to front (dst may overlap src from above).
// Element by element also for copy elements: a backward merge moves one
// block after the other towards lower addresses, and a byte copy per block
// (which runs forwards inside it) measured slower than this loop there.
template <class T>
inline void relocate_backward(T* dst, T* src, usize n) noexcept {
    for (usize i = n; i-- > 0;) relocate(dst + i, src + i);
}

// `take_first ? first : second`, computed without a branch: a branch would
// be mispredicted whenever the runs interleave at random, and compilers turn
// a plain conditional into one when they guess it predictable.
template <class T>
inline T* select(bool take_first, T* first, T* second) noexcept {
    const std::uintptr_t mask = static_cast<std::uintptr_t>(0) - static_cast<std::uintptr_t>(take_first);
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(first);
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(second);
    return reinterpret_cast<T*>(b ^ ((a ^ b) & mask));
}

// A stretch this long taken from one side makes the merge gallop.
inline constexpr usize GALLOP_AFTER = 8;

// The length of a streak after one more step: one longer if the step took
// from the same side, else 1. Without a branch, for the same reason as
// `select`.
inline usize lengthen(usize streak, bool same_side) noexcept {
    return (streak & (static_cast<usize>(0) - static_cast<usize>(same_side))) + 1;
}

// Galloping first walks up to this many elements one by one, then probes 1,
// 2, 4, ... elements further and bisects the last step. A walk reads memory
// in the order in which the merge then moves it, so the hardware prefetcher
// stays ahead, where the probes of a search over a long run miss the cache
// (measured: three times the cache misses of a plain merge on a large sorted
// run with a few elements to place); its branch mispredicts once. For copy
// elements, whose comparisons are taken to be cheap, the walk is long; for
// elements that need moving, taken to be larger with costlier comparisons,
// the search starts at once and saves comparisons.
template <class T>
inline constexpr usize GALLOP_WALK = copy_elements<T> ? 1024 : 0;

// Length of the prefix of p[..n] on which `holds` is true, for a predicate
// that holds on a prefix of a sorted run: a walk over the first `walk`
// elements, then the search. O(walk + log k) calls for an answer k; never
// more than n, whatever the predicate answers.
template <class T, class Pred>
inline usize gallop_prefix(const T* p, usize n, usize walk, Pred&& holds) {
    if (walk > n) walk = n;
    usize known = 0;  // holds for p[..known]
    while (known < walk && holds(p[known])) ++known;
    if (known < walk) return known;
    usize bound = n;  // the answer is at most bound
    for (usize step = 1; known + step <= n; step *= 2) {
        if (!holds(p[known + step - 1])) {
            bound = known + step - 1;
            break;
        }
        known += step;
    }
    while (known < bound) {
        const usize mid = known + (bound - known) / 2;
        if (holds(p[mid]))
            known = mid + 1;
        else
            bound = mid;
    }
    return known;
}

// Length of the suffix of p[..n] on which `holds` is true, mirrored.
template <class T, class Pred>
inline usize gallop_suffix(const T* p, usize n, usize walk, Pred&& holds) {
    if (walk > n) walk = n;
    usize known = 0;  // holds for the last `known` elements
    while (known < walk && holds(p[n - 1 - known])) ++known;
    if (known < walk) return known;
    usize bound = n;
    for (usize step = 1; known + step <= n; step *= 2) {
        if (!holds(p[n - known - step])) {
            bound = known + step - 1;
            break;
        }
        known += step;
    }
    while (known < bound) {
        const usize mid = known + (bound - known) / 2;
        if (holds(p[n - 1 - mid]))
            known = mid + 1;
        else
            bound = mid;
    }
    return known;
}

// The buffered rest of a forward merge, [start, end), fills the gap that
// ends at `right` (the unmerged rest of the right run) when the merge ends,
// normally or by an exception from the comparison.
template <class T>
struct ForwardHole {
    T* start;
    T* end;
    T* right;

    ForwardHole(T* from, T* to, T* run_end) : start(from), end(to), right(run_end) {}
    ForwardHole(const ForwardHole&) = delete;
    ForwardHole& operator=(const ForwardHole&) = delete;
    ~ForwardHole() { relocate_forward(right - (end - start), start, static_cast<usize>(end - start)); }
};

// v[..a] has been moved to buf[..a] and v[a..len] is sorted: merges them
// into v[..len] from the front.
//
// Branch-free steps until one side has won GALLOP_AFTER times in a row;
// then galloping, alternating between the sides, until two gallops in a row
// have each moved fewer than GALLOP_AFTER elements.
template <class T, class Less>
void merge_forward(T* v, usize a, usize len, T* buf, Less& less) {
    ForwardHole<T> hole(buf, buf + a, v + a);
    T* const right_end = v + len;
    for (;;) {
        usize streak = 0;
        bool right_side = false;  // the side of the streak
        do {
            if (hole.start == hole.end || hole.right == right_end) return;
            T* const dest = hole.right - (hole.end - hole.start);
            const bool take_right = less(*hole.right, *hole.start);
            relocate(dest, select(take_right, hole.right, hole.start));
            hole.right += take_right;
            hole.start += !take_right;
            streak = lengthen(streak, take_right == right_side);
            right_side = take_right;
        } while (streak < GALLOP_AFTER);
        usize previous = GALLOP_AFTER;
        for (;;) {
            if (hole.start == hole.end || hole.right == right_end) return;
            T* const dest = hole.right - (hole.end - hole.start);
            usize k;
            if (right_side) {
                // Right elements less than the next buffered one.
                const T& key = *hole.start;
                k = gallop_prefix(hole.right, static_cast<usize>(right_end - hole.right), GALLOP_WALK<T>,
                                  [&](const T& x) { return less(x, key); });
                relocate_forward(dest, hole.right, k);
                hole.right += k;
            } else {
                // Buffered elements not greater than the next right one.
                const T& key = *hole.right;
                k = gallop_prefix(hole.start, static_cast<usize>(hole.end - hole.start), GALLOP_WALK<T>,
                                  [&](const T& x) { return !less(key, x); });
                relocate_forward(dest, hole.start, k);
                hole.start += k;
            }
            if (k < GALLOP_AFTER && previous < GALLOP_AFTER) break;
            previous = k;
            right_side = !right_side;
        }
    }
}

// The buffered rest of a backward merge, [start, end), fills the gap that
// begins after the unmerged rest of the left run and ends at `out`.
template <class T>
struct BackwardHole {
    T* start;
    T* end;
    T* out;

    BackwardHole(T* from, T* to, T* gap_end) : start(from), end(to), out(gap_end) {}
    BackwardHole(const BackwardHole&) = delete;
    BackwardHole& operator=(const BackwardHole&) = delete;
    ~BackwardHole() {
        const usize n = static_cast<usize>(end - start);
        relocate_forward(out - n, start, n);
    }
};

// v[..a] is sorted and v[a..len] has been moved to buf[..len - a]: merges
// them into v[..len] from the back, in the manner of merge_forward.
template <class T, class Less>
void merge_backward(T* v, usize a, usize len, T* buf, Less& less) {
    BackwardHole<T> hole(buf, buf + (len - a), v + len);
    for (;;) {
        usize streak = 0;
        bool left_side = false;
        do {
            T* const left = hole.out - (hole.end - hole.start);  // one past the unmerged left
            if (left == v || hole.start == hole.end) return;
            const bool take_left = less(*(hole.end - 1), *(left - 1));
            relocate(hole.out - 1, select(take_left, left - 1, hole.end - 1));
            --hole.out;
            hole.end -= !take_left;
            streak = lengthen(streak, take_left == left_side);
            left_side = take_left;
        } while (streak < GALLOP_AFTER);
        usize previous = GALLOP_AFTER;
        for (;;) {
            T* const left = hole.out - (hole.end - hole.start);
            if (left == v || hole.start == hole.end) return;
            usize k;
            if (left_side) {
                // Left elements greater than the last buffered one.
                const T& key = *(hole.end - 1);
                k = gallop_suffix(v, static_cast<usize>(left - v), GALLOP_WALK<T>, [&](const T& x) { return less(key, x); });
                relocate_backward(hole.out - k, left - k, k);
                hole.out -= k;
            } else {
                // Buffered elements not less than the last left one.
                const T& key = *(left - 1);
                k = gallop_suffix(hole.start, static_cast<usize>(hole.end - hole.start), GALLOP_WALK<T>,
                                  [&](const T& x) { return !less(x, key); });
                relocate_backward(hole.out - k, hole.end - k, k);
                hole.out -= k;
                hole.end -= k;
            }
            if (k < GALLOP_AFTER && previous < GALLOP_AFTER) break;
            previous = k;
            left_side = !left_side;
        }
    }
}

// The unmerged rest of a merge from both ends, [l, l_end) and [r, r_end),
// fills the gap that begins at `dest` when the merge ends, normally or not.
template <class T>
struct BothEndsHole {
    T* l;
    T* l_end;
    T* r;
    T* r_end;
    T* dest;

    BothEndsHole(T* src, usize a, usize b, T* dst) : l(src), l_end(src + a), r(src + a), r_end(src + a + b), dest(dst) {}
    BothEndsHole(const BothEndsHole&) = delete;
    BothEndsHole& operator=(const BothEndsHole&) = delete;
    ~BothEndsHole() {
        const usize ln = static_cast<usize>(l_end - l);
        relocate_forward(dest, l, ln);
        relocate_forward(dest + ln, r, static_cast<usize>(r_end - r));
    }
};

// src[..a] and src[a..a + b] are sorted: merges them into dst[..a + b], a
// separate range, taking the least element at the front and the greatest at
// the back in the same step: two independent chains of comparisons instead
// of one. Both ends stop as soon as either run is used up from both sides,
// and the rest, all from one run and in order, moves as a block; so every
// element is read from its run and moved exactly once, whatever the
// comparison answers.
template <class T, class Less>
void merge_both_ends(T* src, usize a, usize b, T* dst, Less& less) {
    BothEndsHole<T> hole(src, a, b, dst);
    T* dest_end = dst + a + b;
    for (;;) {
        if (hole.l == hole.l_end || hole.r == hole.r_end) break;
        const bool front_right = less(*hole.r, *hole.l);
        relocate(hole.dest, select(front_right, hole.r, hole.l));
        ++hole.dest;
        hole.r += front_right;
        hole.l += !front_right;
        if (hole.l == hole.l_end || hole.r == hole.r_end) break;
        const bool back_left = less(*(hole.r_end - 1), *(hole.l_end - 1));
        --dest_end;
        relocate(dest_end, select(back_left, hole.l_end - 1, hole.r_end - 1));
        hole.l_end -= back_left;
        hole.r_end -= !back_left;
    }
}

// For copy_elements: src[..w] and src[w..2w] are sorted (w ≥ 1); merges
// them into dst[..2w], a separate range, from both ends at once with w
// steps at each end and no bounds checks: each end reads at most w elements
// of either run, so every read stays inside src whatever the comparison
// answers. With a consistent order the two ends meet exactly; if they do not,
// the comparison is no order and dst gets src as it is (src is never
// written), so it still holds every element once. W is the width when known
// at compile time (0: use w).
template <usize W = 0, class T, class Less>
inline void merge_halves(T* src, usize w, T* dst, Less& less) {
    static_assert(copy_elements<T>);
    const usize width = W != 0 ? W : w;
    T* l = src;
    T* r = src + width;
    T* l_end = src + width;
    T* r_end = src + 2 * width;
    T* front = dst;
    T* back = dst + 2 * width;
    for (usize i = 0; i < width; ++i) {
        const bool front_right = less(*r, *l);
        relocate(front, select(front_right, r, l));
        ++front;
        r += front_right;
        l += !front_right;
        const bool back_left = less(*(r_end - 1), *(l_end - 1));
        --back;
        relocate(back, select(back_left, l_end - 1, r_end - 1));
        l_end -= back_left;
        r_end -= !back_left;
    }
    if (l != l_end || r != r_end) [[unlikely]]
        mem::copy(dst, src, 2 * width * sizeof(T));
}

}  // namespace quon::slice::sorting
