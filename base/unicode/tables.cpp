// The property lookups and the case conversions over the generated Unicode
// 13.0.0 tables. Each lookup is a function of its own, so a caller pays only
// for the tables it touches.
#include "base/unicode/conversions.hpp"
#include "base/unicode/properties.hpp"
#include "base/unicode/search.hpp"

#include "base/unicode/tables.inc"

namespace quon::unicode {

bool alphabetic::lookup(char32_t c) {
    return detail::bitset_search(c, alphabetic::BITSET_CHUNKS_MAP, alphabetic::BITSET_INDEX_CHUNKS,
                                 alphabetic::BITSET_CANONICAL);
}

bool case_ignorable::lookup(char32_t c) {
    return detail::bitset_search(c, case_ignorable::BITSET_CHUNKS_MAP, case_ignorable::BITSET_INDEX_CHUNKS,
                                 case_ignorable::BITSET_CANONICAL);
}

bool cased::lookup(char32_t c) {
    return detail::bitset_search(c, cased::BITSET_CHUNKS_MAP, cased::BITSET_INDEX_CHUNKS, cased::BITSET_CANONICAL);
}

bool grapheme_extend::lookup(char32_t c) {
    return detail::bitset_search(c, grapheme_extend::BITSET_CHUNKS_MAP, grapheme_extend::BITSET_INDEX_CHUNKS,
                                 grapheme_extend::BITSET_CANONICAL);
}

bool lowercase::lookup(char32_t c) {
    return detail::bitset_search(c, lowercase::BITSET_CHUNKS_MAP, lowercase::BITSET_INDEX_CHUNKS,
                                 lowercase::BITSET_CANONICAL);
}

bool n::lookup(char32_t c) {
    return detail::bitset_search(c, n::BITSET_CHUNKS_MAP, n::BITSET_INDEX_CHUNKS, n::BITSET_CANONICAL);
}

bool uppercase::lookup(char32_t c) {
    return detail::bitset_search(c, uppercase::BITSET_CHUNKS_MAP, uppercase::BITSET_INDEX_CHUNKS,
                                 uppercase::BITSET_CANONICAL);
}

bool white_space::lookup(char32_t c) {
    return detail::bitset_search(c, white_space::BITSET_CHUNKS_MAP, white_space::BITSET_INDEX_CHUNKS,
                                 white_space::BITSET_CANONICAL);
}

namespace {

// A one-character mapping. Built through one eight-byte store so that the
// result leaves in registers without a partial store-to-load round trip.
inline CaseMapping single(char32_t c) {
    CaseMapping m;
    const u64 first_two = static_cast<u32>(c);
    mem::copy(&m.chars[0], &first_two, sizeof first_two);
    m.chars[2] = 0;
    return m;
}

// The mapping of `c` by its class: below the number of deltas, the one
// character `c` + delta (class 0 has delta 0: no entry); beyond, a table row
// of several characters.
template <usize N, usize K, usize X, usize M, usize C, usize R>
CaseMapping convert(char32_t c, const CaseTableEntry (&table)[N], const i32 (&deltas)[K], const u16 (&multi_rows)[X],
                    const u8 (&block_map)[M], const u8 (&chunks)[C][64], const u8 (&runs)[R][16]) {
    const u32 k = detail::class_search(c, block_map, chunks, runs);
    if (k < K) [[likely]]
        return single(static_cast<char32_t>(static_cast<u32>(c) + static_cast<u32>(deltas[k])));
    const CaseTableEntry& e = table[multi_rows[k - K]];
    return CaseMapping{{e.value[0], e.value[1], e.value[2]}};
}

}  // namespace

// ASCII is decided without the tables: their entries below U+0080 are exactly
// the 26 letters of the other case (the generator checks it).
CaseMapping conversions::to_lower(char32_t c) {
    const u32 v = static_cast<u32>(c);
    if (v < 0x80) return single(v - 'A' < 26 ? c + 0x20 : c);
    return convert(c, TO_LOWER_TABLE, TO_LOWER_DELTAS, TO_LOWER_MULTI_ROWS, TO_LOWER_CLASS_MAP, TO_LOWER_CLASS_CHUNKS,
                   TO_LOWER_CLASS_RUNS);
}

CaseMapping conversions::to_upper(char32_t c) {
    const u32 v = static_cast<u32>(c);
    if (v < 0x80) return single(v - 'a' < 26 ? c - 0x20 : c);
    return convert(c, TO_UPPER_TABLE, TO_UPPER_DELTAS, TO_UPPER_MULTI_ROWS, TO_UPPER_CLASS_MAP, TO_UPPER_CLASS_CHUNKS,
                   TO_UPPER_CLASS_RUNS);
}

}  // namespace quon::unicode
