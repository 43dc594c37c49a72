// The two table encodings of the property sets and their searches. Internal
// to the Unicode module: callers use the `lookup` functions of properties.hpp.
#pragma once

#include "base/core/types.hpp"
#include "base/unicode/offsets_walk.hpp"

namespace quon::unicode::detail {

inline constexpr u32 CODE_POINT_BITS = 21;
inline constexpr u32 CODE_POINT_MASK = (u32{1} << CODE_POINT_BITS) - 1;

// Branch-free binary search of a sorted array: the last index whose key is
// not above `needle`, or 0 when every key is. The first probe leaves a
// power-of-two range, so the loop has a fixed trip count and unrolls.
template <class Key, class T, usize N, class KeyOf>
inline usize last_not_above(Key needle, const T (&items)[N], KeyOf key_of) {
    static_assert(N >= 1);
    if constexpr (N == 1) {
        return 0;
    } else {
        constexpr usize P = usize{1} << (63 - __builtin_clzll(static_cast<unsigned long long>(N - 1)));
        usize base = key_of(items[N - P]) <= needle ? N - P : 0;
        for (usize half = P / 2; half > 0; half /= 2) base = key_of(items[base + half]) <= needle ? base + half : base;
        return base;
    }
}

// Skip search.
//
// `runs` are headers: the low 21 bits hold a code point P(i), the high 11
// bits the index L(i) of the header's first offset. Header i covers
// [P(i-1), P(i)) (from 0 for the first) with offsets [L(i), L(i+1)). The
// offsets are lengths of ranges that alternate between outside and inside the
// set, counted over the whole offset array (odd index = inside). At most
// count - 1 offsets of a header are read: its last offset is a placeholder for
// the range that runs up to P(i). The last header ends beyond U+10FFFF.
template <usize H, usize O>
inline bool skip_search(char32_t c, const u32 (&runs)[H], const u8 (&offsets)[O]) {
    static_assert(H >= 1 && O >= 1);
    const u32 needle = static_cast<u32>(c);
    if (needle > 0x10FFFF) [[unlikely]]
        return false;

    // The first header whose P exceeds the code point. Comparing both
    // shifted left by 11 drops the offset index from the header.
    const u32 key = needle << (32 - CODE_POINT_BITS);
    const usize base = last_not_above(key, runs, [](u32 header) { return header << (32 - CODE_POINT_BITS); });
    const usize h = base + ((runs[base] << (32 - CODE_POINT_BITS)) <= key ? 1 : 0);

    const usize start = runs[h] >> CODE_POINT_BITS;
    const usize end = h + 1 < H ? runs[h + 1] >> CODE_POINT_BITS : O;
    const u32 prefix = h > 0 ? runs[h - 1] & CODE_POINT_MASK : 0;
    const u32 target = needle - prefix;

    const usize k = walk_offsets(offsets, O, start, end - 1, target);
    return (k & 1) != 0;
}

// Bitset search.
//
// `chunks_map[c >> 10]` names a chunk; byte ((c >> 6) & 15) of the chunk names
// the 64-bit word holding bit (c & 63). Words below W are stored in
// `canonical`; word W + j is `canonical[mapping[j][0]]`, inverted when bit 6 of
// `mapping[j][1]` is set, then shifted right (bit 7 set) or rotated left (bit 7
// clear) by its low 6 bits. Code points beyond the chunk map are outside.
template <usize M, usize C, usize W, usize P>
inline bool bitset_search(char32_t c, const u8 (&chunks_map)[M], const u8 (&index_chunks)[C][16],
                          const u64 (&canonical)[W], const u8 (&mapping)[P][2]) {
    const u32 v = static_cast<u32>(c);
    const u32 bucket = v >> 10;
    if (bucket >= M) return false;
    const u8 idx = index_chunks[chunks_map[bucket]][(v >> 6) & 15];
    u64 word;
    if (idx < W) {
        word = canonical[idx];
    } else {
        const u8* m = mapping[idx - W];
        word = canonical[m[0]];
        const u8 how = m[1];
        if (how & 0x40) word = ~word;
        const u32 amount = how & 63;
        if (how & 0x80)
            word >>= amount;
        else
            word = (word << amount) | (word >> ((64 - amount) & 63));
    }
    return ((word >> (v & 63)) & 1) != 0;
}

// Binary search of a conversion table sorted by key: the index of the entry
// for `c`, or N when there is none.
template <class Entry, usize N>
inline usize find_key(char32_t c, const Entry (&table)[N]) {
    const usize base = last_not_above(c, table, [](const Entry& e) { return e.key; });
    return table[base].key == c ? base : N;
}

}  // namespace quon::unicode::detail
