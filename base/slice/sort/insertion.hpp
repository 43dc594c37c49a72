// Insertion steps shared by both sorts.
//
// Every step first finds where the element belongs, comparing elements where
// they lie, and only then moves it there. So while a comparison runs, every
// element is in the slice exactly once: a comparison that throws leaves the
// slice a permutation of its input even in code built without exceptions,
// where no cleanup would run on the way out. The searches are bounded by the
// slice, so a comparison that is not a strict weak order cannot lead outside.
#pragma once

#include <type_traits>
#include <utility>

#include "base/core/types.hpp"

namespace quon::slice::sort {

// Every element type the sorts accept: moved around, never copied, and
// moving cannot fail half-way.
template <class T>
concept Sortable = std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>;

template <class T>
inline void swap_elements(T& a, T& b) noexcept {
    T tmp(static_cast<T&&>(a));
    a = static_cast<T&&>(b);
    b = static_cast<T&&>(tmp);
}

// Moves v[from] down to v[to] (to <= from), shifting v[to..from) up by one.
template <class T>
inline void rotate_down(T* v, usize to, usize from) noexcept {
    if (to == from) return;
    T tmp(static_cast<T&&>(v[from]));
    for (usize k = from; k > to; --k) v[k] = static_cast<T&&>(v[k - 1]);
    v[to] = static_cast<T&&>(tmp);
}

// Moves v[from] up to v[to] (from <= to), shifting v(from..to] down by one.
template <class T>
inline void rotate_up(T* v, usize from, usize to) noexcept {
    if (to == from) return;
    T tmp(static_cast<T&&>(v[from]));
    for (usize k = from; k < to; ++k) v[k] = static_cast<T&&>(v[k + 1]);
    v[to] = static_cast<T&&>(tmp);
}

// v[..len - 1] is sorted: moves v[len - 1] left to its place (after every
// element not greater than it, so equal elements keep their order).
template <class T, class Less>
inline void shift_tail(T* v, usize len, Less& less) {
    if (len < 2) return;
    const usize last = len - 1;
    usize j = last;
    while (j > 0 && less(v[last], v[j - 1])) --j;
    rotate_down(v, j, last);
}

// v[1..] is sorted: moves v[0] right to its place (before every element not
// less than it, so equal elements keep their order).
template <class T, class Less>
inline void insert_head(T* v, usize len, Less& less) {
    if (len < 2) return;
    usize j = 1;
    while (j < len && less(v[j], v[0])) ++j;
    rotate_up(v, 0, j - 1);
}

// Sorts v[..len] stably by growing a sorted prefix.
template <class T, class Less>
inline void insertion_sort(T* v, usize len, Less& less) {
    for (usize i = 1; i < len; ++i) shift_tail(v, i + 1, less);
}

}  // namespace quon::slice::sort
