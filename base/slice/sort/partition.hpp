// The partitions of the unstable sort.
//
// Block partitioning follows BlockQuicksort (Edelkamp and Weiß, 2016): a block
// of up to 128 elements on each side is scanned first, recording in a byte
// buffer the offsets of the elements on the wrong side of the pivot (the
// record is a store and an add of the comparison's result, so the scan has no
// branch that depends on the data); then as many misplaced elements as both
// buffers hold are exchanged in one cyclic permutation.
//
// The pivot stays in v[0] while the rest is partitioned, so every element is
// in the slice whenever a comparison runs (small trivially copyable pivots are
// also copied to a local, which spares the compiler reloading them). All
// cursors are bounded by block sizes and the slice, never by what the
// comparison answered, so an inconsistent comparison cannot lead outside.
#pragma once

#include <type_traits>

#include "base/core/types.hpp"
#include "base/slice/sort/insertion.hpp"

namespace quon::slice::sorting {

inline constexpr usize BLOCK = 128;

// Reorders v[..len] into [elements less than pivot][the rest]; returns the
// number of the former. `pivot` is not an element of v.
template <class T, class Less>
usize partition_in_blocks(T* v, usize len, const T& pivot, Less& less) {
    T* l = v;
    usize block_l = BLOCK;
    u8 offsets_l[BLOCK];
    u8* start_l = offsets_l;
    u8* end_l = offsets_l;

    T* r = v + len;
    usize block_r = BLOCK;
    u8 offsets_r[BLOCK];
    u8* start_r = offsets_r;
    u8* end_r = offsets_r;

    for (;;) {
        const usize width = static_cast<usize>(r - l);
        const bool is_done = width <= 2 * BLOCK;
        if (is_done) {
            // The last round: size the blocks to cover exactly what is left.
            usize rem = width;
            if (start_l < end_l || start_r < end_r) rem -= BLOCK;
            if (start_l < end_l) {
                block_r = rem;
            } else if (start_r < end_r) {
                block_l = rem;
            } else {
                block_l = rem / 2;
                block_r = rem - block_l;
            }
        }

        if (start_l == end_l) {
            start_l = end_l = offsets_l;
            const T* elem = l;
            usize i = 0;
            for (; i + 8 <= block_l; i += 8) {
                for (usize k = 0; k < 8; ++k) {
                    *end_l = static_cast<u8>(i + k);
                    end_l += !less(elem[i + k], pivot);
                }
            }
            for (; i < block_l; ++i) {
                *end_l = static_cast<u8>(i);
                end_l += !less(elem[i], pivot);
            }
        }
        if (start_r == end_r) {
            start_r = end_r = offsets_r;
            const T* elem = r - 1;
            usize i = 0;
            for (; i + 8 <= block_r; i += 8) {
                for (usize k = 0; k < 8; ++k) {
                    *end_r = static_cast<u8>(i + k);
                    end_r += less(*(elem - i - k), pivot);
                }
            }
            for (; i < block_r; ++i) {
                *end_r = static_cast<u8>(i);
                end_r += less(*(elem - i), pivot);
            }
        }

        const usize count = static_cast<usize>(end_l - start_l) < static_cast<usize>(end_r - start_r)
                                ? static_cast<usize>(end_l - start_l)
                                : static_cast<usize>(end_r - start_r);
        if (count > 0) {
            // One cycle: left0 -> tmp, right0 -> left0, left1 -> right0,
            // right1 -> left1, ..., tmp -> right(count - 1).
            T* left = l + *start_l;
            T* right = r - 1 - *start_r;
            T tmp(static_cast<T&&>(*left));
            *left = static_cast<T&&>(*right);
            for (usize k = 1; k < count; ++k) {
                left = l + *++start_l;
                *right = static_cast<T&&>(*left);
                right = r - 1 - *++start_r;
                *left = static_cast<T&&>(*right);
            }
            *right = static_cast<T&&>(tmp);
            ++start_l;
            ++start_r;
        }

        if (start_l == end_l) l += block_l;
        if (start_r == end_r) r -= block_r;
        if (is_done) break;
    }

    // One side may still hold misplaced elements; move them to the boundary,
    // the last recorded first, so each lands beyond every element it passes.
    if (start_l < end_l) {
        while (start_l < end_l) {
            --end_l;
            swap_elements(l[*end_l], *(r - 1));
            --r;
        }
        return static_cast<usize>(r - v);
    }
    while (start_r < end_r) {
        --end_r;
        swap_elements(*l, *(r - 1 - *end_r));
        ++l;
    }
    return static_cast<usize>(l - v);
}

template <class T>
inline constexpr bool copy_pivot = std::is_trivially_copyable_v<T> && sizeof(T) <= 32;

template <class T, class Less>
usize partition_rest(T* rest, usize n, const T& pivot, Less& less, bool& was_partitioned) {
    // Skip the prefix already less than the pivot and the suffix already not
    // less; only what lies between needs block partitioning.
    usize l = 0;
    while (l < n && less(rest[l], pivot)) ++l;
    usize r = n;
    while (l < r && !less(rest[r - 1], pivot)) --r;
    was_partitioned = l >= r;
    return l + partition_in_blocks(rest + l, r - l, pivot, less);
}

struct PartitionResult {
    usize mid;             // final position of the pivot
    bool was_partitioned;  // nothing had to move
};

// Partitions v[..len] around v[pivot]: afterwards v[..mid] < v[mid] <= v[mid + 1..].
template <class T, class Less>
PartitionResult partition(T* v, usize len, usize pivot, Less& less) {
    swap_elements(v[0], v[pivot]);
    bool was_partitioned;
    usize mid;
    if constexpr (copy_pivot<T>) {
        const T held = v[0];
        mid = partition_rest(v + 1, len - 1, held, less, was_partitioned);
    } else {
        mid = partition_rest(v + 1, len - 1, v[0], less, was_partitioned);
    }
    // v[1..=mid] are less than the pivot: put the pivot after them.
    swap_elements(v[0], v[mid]);
    return {mid, was_partitioned};
}

template <class T, class Less>
usize partition_equal_rest(T* rest, usize n, const T& pivot, Less& less) {
    usize l = 0;
    usize r = n;
    for (;;) {
        while (l < r && !less(pivot, rest[l])) ++l;
        while (l < r && less(pivot, rest[r - 1])) --r;
        if (l >= r) break;
        --r;
        swap_elements(rest[l], rest[r]);
        ++l;
    }
    return l;
}

// Partitions v[..len] into elements equal to v[pivot] and elements greater
// than it, given that no element is less than it. Returns the count of the
// equal ones (the pivot among them), which are then in v[..count].
template <class T, class Less>
usize partition_equal(T* v, usize len, usize pivot, Less& less) {
    swap_elements(v[0], v[pivot]);
    if constexpr (copy_pivot<T>) {
        const T held = v[0];
        return partition_equal_rest(v + 1, len - 1, held, less) + 1;
    } else {
        return partition_equal_rest(v + 1, len - 1, v[0], less) + 1;
    }
}

}  // namespace quon::slice::sorting
