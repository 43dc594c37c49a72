// Stable sorting of a short stretch with a scratch area of its length:
// bottom-up merging that alternates between the stretch and the scratch
// area, so that every pass moves each element once and nothing is copied
// back and forth. The stable sort makes its short natural runs this way.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/sort/insertion.hpp"
#include "base/slice/sort/merge.hpp"

namespace quon::slice::sorting {

// One merging pass from `src` to `dst` over n elements, merged up to
// src[..next]. If the pass ends early (an exception from the comparison),
// the guard makes `home` hold every element exactly once again. Elements
// that need moving: the group in progress has been completed by its own
// guard up to `next`; the rest moves across unmerged and, when the pass was
// writing into the scratch area, everything moves home. Copy elements: the
// source of a pass is never written, so a pass into the scratch area has left
// `home` as it was, and one into `home` is repaired from the source from the
// start of the group in progress (`next`) on.
template <class T>
struct PassGuard {
    T* src;
    T* dst;
    T* home;
    usize n;
    usize next;
    bool finished;

    PassGuard(T* from, T* to, T* origin, usize count)
        : src(from), dst(to), home(origin), n(count), next(0), finished(false) {}
    PassGuard(const PassGuard&) = delete;
    PassGuard& operator=(const PassGuard&) = delete;
    ~PassGuard() {
        if (finished) return;
        if constexpr (copy_elements<T>) {
            if (dst == home) mem::copy(dst + next, src + next, (n - next) * sizeof(T));
        } else {
            relocate_forward(dst + next, src + next, n - next);
            if (dst != home) relocate_forward(home, dst, n);
        }
    }
};

// Copy elements: merges the pairs of runs of length `width` that fill
// src[..2 * width * k] into dst; returns where they end.
template <usize W, class T, class Less>
inline usize merge_full_groups(T* src, T* dst, usize n, usize width, PassGuard<T>& guard, Less& less) {
    usize p = 0;
    for (; 2 * width <= n - p; p += 2 * width) {
        guard.next = p;
        merge_halves<W>(src + p, width, dst + p, less);
    }
    return p;
}

// Sorts v[..n] stably, with scratch[..n] as room (live or moved-from
// elements, or raw storage for copy_elements). The result is in v.
template <class T, class Less>
void sort_with_scratch(T* v, usize n, T* scratch, Less& less) {
    if (n < 2) return;
    // ceil(log2 n) passes in all; when that is odd the first pass (pairs)
    // is made in place, so that the last one writes into v.
    const usize passes = 64 - static_cast<usize>(__builtin_clzll(static_cast<unsigned long long>(n - 1)));
    usize width = 1;
    if (passes % 2 == 1) {
        for (usize i = 0; i + 1 < n; i += 2) {
            if constexpr (copy_elements<T>) {
                T* const x = v + i;
                T* const y = x + 1;
                const bool swap = less(*y, *x);
                const T lo(*select(swap, y, x));
                const T hi(*select(swap, x, y));
                ::new (static_cast<void*>(x)) T(lo);
                ::new (static_cast<void*>(y)) T(hi);
            } else {
                if (less(v[i + 1], v[i])) swap_elements(v[i], v[i + 1]);
            }
        }
        width = 2;
    }
    T* src = v;
    T* dst = scratch;
    for (; width < n; width *= 2) {
        PassGuard<T> guard(src, dst, v, n);
        usize p = 0;
        if constexpr (copy_elements<T>) {
            switch (width) {
                case 1: p = merge_full_groups<1>(src, dst, n, width, guard, less); break;
                case 2: p = merge_full_groups<2>(src, dst, n, width, guard, less); break;
                case 4: p = merge_full_groups<4>(src, dst, n, width, guard, less); break;
                case 8: p = merge_full_groups<8>(src, dst, n, width, guard, less); break;
                default: p = merge_full_groups<0>(src, dst, n, width, guard, less); break;
            }
        }
        for (; p < n; p += 2 * width) {
            const usize a = width < n - p ? width : n - p;
            const usize b = width < n - p - a ? width : n - p - a;
            guard.next = copy_elements<T> ? p : p + a + b;
            if (b == 0)
                relocate_forward(dst + p, src + p, a);
            else
                merge_both_ends(src + p, a, b, dst + p, less);
        }
        guard.finished = true;
        T* const t = src;
        src = dst;
        dst = t;
    }
}

}  // namespace quon::slice::sorting
