// The searches over the generated tables: the bitset of a property set and
// the class index of a case-conversion table. Internal to the Unicode module:
// callers use the `lookup` functions of properties.hpp and the conversions of
// conversions.hpp.
#pragma once

#include "base/core/types.hpp"

namespace quon::unicode::detail {

// Bitset search.
//
// `chunks_map[c >> 10]` names a chunk; byte ((c >> 6) & 15) of the chunk names
// the 64-bit word of `words` holding bit (c & 63). Every distinct word is
// stored once, as it is, so a lookup is three dependent reads, and its only
// branch is the end of the map: code points beyond it are outside.
template <usize M, usize C, usize W>
inline bool bitset_search(char32_t c, const u8 (&chunks_map)[M], const u8 (&index_chunks)[C][16],
                          const u64 (&words)[W]) {
    static_assert(W <= 256 && C <= 256, "word and chunk indices are bytes");
    const u32 v = static_cast<u32>(c);
    const u32 block = v >> 10;
    if (block < M) [[likely]] {
        const u8 w = index_chunks[chunks_map[block]][(v >> 6) & 15];
        return ((words[w] >> (v & 63)) & 1) != 0;
    }
    return false;
}

// Class search of a case-conversion table.
//
// `block_map[c >> 10]` names a chunk; byte ((c >> 4) & 63) of the chunk names
// the run of 16 classes that holds the class of `c` at (c & 15). Code points
// beyond the block map have class 0 (no entry).
template <usize M, usize C, usize R>
inline u32 class_search(char32_t c, const u8 (&block_map)[M], const u8 (&chunks)[C][64], const u8 (&runs)[R][16]) {
    static_assert(C <= 256 && R <= 256, "chunk and run indices are bytes");
    const u32 v = static_cast<u32>(c);
    const u32 block = v >> 10;
    if (block < M) [[likely]]
        return runs[chunks[block_map[block]][(v >> 4) & 63]][v & 15];
    return 0;
}

}  // namespace quon::unicode::detail
