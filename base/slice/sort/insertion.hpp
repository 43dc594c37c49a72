// Insertion steps shared by both sorts.
//
// An insertion takes one element out, shifts its neighbours over while they
// compare greater, and puts it into the gap that is left. A guard holds the
// element meanwhile, so it is back in the slice when the step ends, also by
// an exception from the comparison. The scans are bounded by the slice, never
// by what the comparison answers, so a comparison that is not a strict weak
// order cannot lead outside it.
#pragma once

#include <type_traits>
#include <utility>

#include "base/core/types.hpp"

namespace quon::slice {

// Every element type the sorts accept: moved around, never copied, and
// moving cannot fail half-way.
template <class T>
concept Sortable = std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>;

}  // namespace quon::slice

namespace quon::slice::sorting {

// Both sorts finish slices up to this length by insertion alone.
inline constexpr usize MAX_INSERTION = 20;

template <class T>
inline void swap_elements(T& a, T& b) noexcept {
    T tmp(static_cast<T&&>(a));
    a = static_cast<T&&>(b);
    b = static_cast<T&&>(tmp);
}

// An element taken out of the slice for an insertion, and the gap it goes
// back into. The destructor fills the gap, so the element returns to the
// slice however the insertion ends, also when a comparison throws (in code
// built with exceptions; these templates are compiled where they are used).
template <class T>
class Hole {
public:
    Hole(T* from) : held_(static_cast<T&&>(*from)), gap_(from) {}
    Hole(const Hole&) = delete;
    Hole& operator=(const Hole&) = delete;
    ~Hole() { *gap_ = static_cast<T&&>(held_); }

    const T& held() const { return held_; }
    // Moves *to into the gap; `to` becomes the gap.
    void move_gap_to(T* to) {
        *gap_ = static_cast<T&&>(*to);
        gap_ = to;
    }

private:
    T held_;
    T* gap_;
};

// v[..len - 1] is sorted: moves v[len - 1] left to its place (after every
// element not greater than it, so equal elements keep their order).
template <class T, class Less>
inline void shift_tail(T* v, usize len, Less& less) {
    if (len < 2 || !less(v[len - 1], v[len - 2])) return;
    Hole<T> hole(&v[len - 1]);
    hole.move_gap_to(&v[len - 2]);
    for (usize j = len - 2; j > 0 && less(hole.held(), v[j - 1]); --j) hole.move_gap_to(&v[j - 1]);
}

// v[1..] is sorted: moves v[0] right to its place (before every element not
// less than it, so equal elements keep their order).
template <class T, class Less>
inline void insert_head(T* v, usize len, Less& less) {
    if (len < 2 || !less(v[1], v[0])) return;
    Hole<T> hole(&v[0]);
    hole.move_gap_to(&v[1]);
    for (usize j = 2; j < len && less(v[j], hole.held()); ++j) hole.move_gap_to(&v[j]);
}

// shift_tail and insert_head that move the element at most `limit` places;
// false when it had to stop before reaching its place (the slice is then
// still a permutation, just not sorted).
template <class T, class Less>
inline bool shift_tail_limited(T* v, usize len, usize limit, Less& less) {
    if (len < 2 || !less(v[len - 1], v[len - 2])) return true;
    Hole<T> hole(&v[len - 1]);
    hole.move_gap_to(&v[len - 2]);
    usize j = len - 2;
    for (usize moved = 1; j > 0 && less(hole.held(), v[j - 1]); --j, ++moved) {
        if (moved == limit) return false;
        hole.move_gap_to(&v[j - 1]);
    }
    return true;
}

template <class T, class Less>
inline bool insert_head_limited(T* v, usize len, usize limit, Less& less) {
    if (len < 2 || !less(v[1], v[0])) return true;
    Hole<T> hole(&v[0]);
    hole.move_gap_to(&v[1]);
    usize j = 2;
    for (usize moved = 1; j < len && less(v[j], hole.held()); ++j, ++moved) {
        if (moved == limit) return false;
        hole.move_gap_to(&v[j]);
    }
    return true;
}

// Sorts v[..len] stably by growing a sorted prefix.
template <class T, class Less>
inline void insertion_sort(T* v, usize len, Less& less) {
    for (usize i = 1; i < len; ++i) shift_tail(v, i + 1, less);
}

}  // namespace quon::slice::sorting
