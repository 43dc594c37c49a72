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

// A mapping as one eight-byte and one four-byte value: the two registers in
// which it is returned. Building the result in this form keeps it in
// registers; built as three characters it takes a round trip through the
// stack.
struct [[gnu::packed]] MappingWords {
    u64 first_two;  // the first character in the low half
    u32 third;
};
static_assert(sizeof(MappingWords) == sizeof(CaseMapping));
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first character is the low half of `first_two`");

// The mapping to the one character `c`.
inline CaseMapping single(char32_t c) {
    return __builtin_bit_cast(CaseMapping, (MappingWords{static_cast<u32>(c), 0}));
}

// The mapping of a table row.
inline CaseMapping row(const CaseTableEntry& e) {
    MappingWords w;
    mem::copy(&w, e.value, sizeof w);
    return __builtin_bit_cast(CaseMapping, w);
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
    return row(table[multi_rows[k - K]]);
}

}  // namespace

// ASCII is decided without the tables: their entries below U+0080 are exactly
// the 26 letters of the other case (the generator checks it). The table path
// is laid out straight: where text is not ASCII, most characters are not.
CaseMapping conversions::to_lower(char32_t c) {
    const u32 v = static_cast<u32>(c);
    if (v >= 0x80) [[likely]]
        return convert(c, TO_LOWER_TABLE, TO_LOWER_DELTAS, TO_LOWER_MULTI_ROWS, TO_LOWER_CLASS_MAP,
                       TO_LOWER_CLASS_CHUNKS, TO_LOWER_CLASS_RUNS);
    return single(v - 'A' < 26 ? c + 0x20 : c);
}

CaseMapping conversions::to_upper(char32_t c) {
    const u32 v = static_cast<u32>(c);
    if (v >= 0x80) [[likely]]
        return convert(c, TO_UPPER_TABLE, TO_UPPER_DELTAS, TO_UPPER_MULTI_ROWS, TO_UPPER_CLASS_MAP,
                       TO_UPPER_CLASS_CHUNKS, TO_UPPER_CLASS_RUNS);
    return single(v - 'a' < 26 ? c - 0x20 : c);
}

}  // namespace quon::unicode
