// Moving, copying and destroying runs of elements in raw storage, shared by
// the growable arrays. Trivially copyable elements move as bytes; all others
// are move-constructed into their new slot and destroyed in the old one.
#pragma once

#include "base/core/traits.hpp"
#include "base/core/types.hpp"

namespace quon::raw_vec {

// Moves `n` elements from `src` to `dst`; the ranges may overlap. Afterwards
// the slots of `src` that lie outside `dst` hold no object.
template <class T>
void relocate(T* dst, T* src, usize n) {
    if (n == 0 || dst == src) return;
    if constexpr (std::is_trivially_copyable_v<T>) {
        mem::move(dst, src, n * sizeof(T));
    } else if (reinterpret_cast<usize>(dst) < reinterpret_cast<usize>(src)) {
        for (usize i = 0; i < n; ++i) {
            ::new (static_cast<void*>(dst + i)) T(static_cast<T&&>(src[i]));
            src[i].~T();
        }
    } else {
        for (usize i = n; i-- > 0;) {
            ::new (static_cast<void*>(dst + i)) T(static_cast<T&&>(src[i]));
            src[i].~T();
        }
    }
}

template <class T>
void destroy(T* p, usize n) {
    if constexpr (!std::is_trivially_destructible_v<T>)
        for (usize i = 0; i < n; ++i) p[i].~T();
}

// Copy-constructs `n` elements of `src` into the empty slots at `dst`; the
// ranges do not overlap. Should a copy throw, the copies already made are
// destroyed again, so the slots are left empty as they were.
template <class T>
void copy_construct(T* dst, const T* src, usize n) {
    if constexpr (std::is_trivially_copyable_v<T>) {
        if (n != 0) mem::copy(dst, src, n * sizeof(T));
    } else {
        struct Undo {
            T* dst;
            usize built;
            ~Undo() { destroy(dst, built); }
        } undo{dst, 0};
        for (; undo.built < n; ++undo.built) ::new (static_cast<void*>(dst + undo.built)) T(src[undo.built]);
        undo.built = 0;  // all made: keep them
    }
}

// Whether `p` points into the `n` elements starting at `base`.
template <class T>
bool points_into(const T* p, const T* base, usize n) {
    const usize a = reinterpret_cast<usize>(p);
    const usize b = reinterpret_cast<usize>(base);
    return a >= b && a < b + n * sizeof(T);
}

}  // namespace quon::raw_vec
