// The property lookups and the case conversions over the generated Unicode
// 13.0.0 tables. Each lookup is a function of its own, so a caller pays only
// for the tables it touches.
#include "base/unicode/conversions.hpp"
#include "base/unicode/properties.hpp"
#include "base/unicode/search.hpp"

#include "base/unicode/tables.inc"

namespace quon::unicode {

bool alphabetic::lookup(char32_t c) {
    return detail::skip_search(c, alphabetic::SHORT_OFFSET_RUNS, alphabetic::OFFSETS);
}

bool case_ignorable::lookup(char32_t c) {
    return detail::skip_search(c, case_ignorable::SHORT_OFFSET_RUNS, case_ignorable::OFFSETS);
}

bool cased::lookup(char32_t c) { return detail::skip_search(c, cased::SHORT_OFFSET_RUNS, cased::OFFSETS); }

bool grapheme_extend::lookup(char32_t c) {
    return detail::skip_search(c, grapheme_extend::SHORT_OFFSET_RUNS, grapheme_extend::OFFSETS);
}

bool n::lookup(char32_t c) { return detail::skip_search(c, n::SHORT_OFFSET_RUNS, n::OFFSETS); }

bool white_space::lookup(char32_t c) {
    return detail::skip_search(c, white_space::SHORT_OFFSET_RUNS, white_space::OFFSETS);
}

bool lowercase::lookup(char32_t c) {
    return detail::bitset_search(c, lowercase::BITSET_CHUNKS_MAP, lowercase::BITSET_INDEX_CHUNKS,
                                 lowercase::BITSET_CANONICAL, lowercase::BITSET_MAPPING);
}

bool uppercase::lookup(char32_t c) {
    return detail::bitset_search(c, uppercase::BITSET_CHUNKS_MAP, uppercase::BITSET_INDEX_CHUNKS,
                                 uppercase::BITSET_CANONICAL, uppercase::BITSET_MAPPING);
}

namespace {

template <usize N>
CaseMapping convert(char32_t c, const CaseTableEntry (&table)[N]) {
    const usize i = detail::find_key(c, table);
    if (i == N) return CaseMapping{{c, 0, 0}};
    return CaseMapping{{table[i].value[0], table[i].value[1], table[i].value[2]}};
}

}  // namespace

CaseMapping conversions::to_lower(char32_t c) { return convert(c, conversions::TO_LOWER_TABLE); }
CaseMapping conversions::to_upper(char32_t c) { return convert(c, conversions::TO_UPPER_TABLE); }

}  // namespace quon::unicode
