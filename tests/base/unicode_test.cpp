// Unicode properties and case mapping of single characters: the cases the
// exhaustive walk cannot name (characters new in Unicode 13.0, the shapes of
// the multi-character mappings) and the shapes of the encoded tables.
#include <gtest/gtest.h>

#include <string>

#include "base/chars/case.hpp"
#include "base/chars/escape.hpp"
#include "base/unicode/unicode.hpp"
#include "support/string_sink.hpp"

// The tables themselves, for their shapes.
#include "base/unicode/tables.inc"

namespace {

using namespace quon;
using namespace quon::unicode;

constexpr u32 CODE_POINT_MASK = 0x1FFFFF;  // the code point of a skip-search header

TEST(Unicode, Version) {
    EXPECT_EQ(UNICODE_VERSION, (UnicodeVersion{13, 0, 0}));
    EXPECT_EQ(UNICODE_VERSION.major, 13);
}

TEST(Unicode, PropertyEdgeCases) {
    struct Case {
        bool (*lookup)(char32_t);
        const char* property;
        char32_t c;
        bool expected;
    };
    const Case cases[] = {
        {alphabetic::lookup, "alphabetic", 0x41, true},
        {alphabetic::lookup, "alphabetic", 0x10E80, true},  // Yezidi, new in 13.0
        {alphabetic::lookup, "alphabetic", 0x30000, true},  // CJK extension G, new in 13.0
        {alphabetic::lookup, "alphabetic", 0x2A6DE, false},
        {alphabetic::lookup, "alphabetic", 0x1E290, false},
        {white_space::lookup, "white_space", 0x20, true},
        {white_space::lookup, "white_space", 0x85, true},
        {white_space::lookup, "white_space", 0xA0, true},
        {white_space::lookup, "white_space", 0x1680, true},
        {white_space::lookup, "white_space", 0x3000, true},
        {white_space::lookup, "white_space", 0x200B, false},
        {white_space::lookup, "white_space", 0x180E, false},
        {n::lookup, "n", 0x30, true},
        {n::lookup, "n", 0xBD, true},
        {n::lookup, "n", 0x1FBF0, true},  // segmented digit zero, new in 13.0
        {lowercase::lookup, "lowercase", 0x61, true},
        {lowercase::lookup, "lowercase", 0xDF, true},
        {lowercase::lookup, "lowercase", 0x41, false},
        {uppercase::lookup, "uppercase", 0x41, true},
        {uppercase::lookup, "uppercase", 0xA7C7, true},  // new in 13.0
        {uppercase::lookup, "uppercase", 0x1E900, true},
        {grapheme_extend::lookup, "grapheme_extend", 0x300, true},
        {grapheme_extend::lookup, "grapheme_extend", 0xE0020, true},
        {grapheme_extend::lookup, "grapheme_extend", 0x200D, false},
        {grapheme_extend::lookup, "grapheme_extend", 0x1F3FB, false},
        {cc::lookup, "cc", 0x1F, true},
        {cc::lookup, "cc", 0x9F, true},
        {cc::lookup, "cc", 0x20, false},
        {cc::lookup, "cc", 0xA0, false},
        {case_ignorable::lookup, "case_ignorable", U'\'', true},
        {cased::lookup, "cased", 0x3A3, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.lookup(c.c), c.expected) << c.property << " of U+" << std::hex << static_cast<u32>(c.c);

    // Nothing at or above 128000 is upper- or lower-case.
    for (u32 v = 128000; v <= 0x10FFFF; v += 97) {
        EXPECT_FALSE(lowercase::lookup(static_cast<char32_t>(v)));
        EXPECT_FALSE(uppercase::lookup(static_cast<char32_t>(v)));
    }
}

std::u32string collect(chars::CaseMappingIter it) {
    std::u32string out;
    for (auto c = it.next(); c.is_some(); c = it.next()) out += c.value();
    return out;
}

TEST(Unicode, CaseMappingEdgeCases) {
    using Variant = chars::CaseMappingIter::Variant;
    struct Case {
        CaseMapping (*convert)(char32_t);
        char32_t c;
        std::u32string expected;
        Variant variant;
    };
    const Case cases[] = {
        {conversions::to_upper, U'ß', U"SS", Variant::Two},
        {conversions::to_upper, 0x390, U"\u0399\u0308\u0301", Variant::Three},
        {conversions::to_upper, 0x1F0, U"J\u030C", Variant::Two},
        {conversions::to_lower, 0x130, U"i\u0307", Variant::Two},
        {conversions::to_upper, 0x130, U"\u0130", Variant::One},
        {conversions::to_lower, U'1', U"1", Variant::One},
        {conversions::to_lower, U'A', U"a", Variant::One},
        {conversions::to_lower, 0x3A3, U"\u03C3", Variant::One},  // final sigma is the string rule's
        {conversions::to_upper, 0x1C5, U"\u01C4", Variant::One},  // title case Dž
        {conversions::to_lower, 0x1C5, U"\u01C6", Variant::One},
        {conversions::to_lower, 0xA7C7, U"\uA7C8", Variant::One},  // new in 13.0
        {conversions::to_upper, 0x10FFFF, U"\U0010FFFF", Variant::One},
    };
    for (const Case& c : cases) {
        const chars::CaseMappingIter it = chars::CaseMappingIter::make(c.convert(c.c));
        EXPECT_EQ(it.variant(), c.variant) << std::hex << static_cast<u32>(c.c);
        EXPECT_EQ(collect(it), c.expected) << std::hex << static_cast<u32>(c.c);
    }
}

TEST(Unicode, CaseIteratorsCountDownAndDisplay) {
    chars::ToUppercase up = chars::to_uppercase(0x390);
    EXPECT_EQ(test::render<"{}">(up), "\u0399\u0308\u0301");
    for (usize left = 3; left > 0; --left) {
        EXPECT_EQ(up.size_hint(), iter::exact_size(left));
        EXPECT_EQ(up.len(), left);
        EXPECT_TRUE(up.next().is_some());
    }
    EXPECT_EQ(up.size_hint(), iter::exact_size(0));
    EXPECT_TRUE(up.next().is_none());
    EXPECT_EQ(test::render<"[{}]">(up), "[]");

    chars::ToLowercase low = chars::to_lowercase(0x130);
    (void)low.next();
    EXPECT_EQ(test::render<"{}">(low), "\u0307");  // only what is left
    EXPECT_EQ(low.len(), 1u);
}

TEST(Unicode, CaseIteratorsDebug) {
    EXPECT_EQ(test::render<"{:?}">(chars::to_uppercase(0x390)), "ToUppercase(Three('\u0399', '\\u{308}', '\\u{301}'))");
    EXPECT_EQ(test::render<"{:?}">(chars::to_uppercase(U'\u00df')), "ToUppercase(Two('S', 'S'))");
    chars::ToLowercase low = chars::to_lowercase(U'A');
    EXPECT_EQ(test::render<"{:?}">(low), "ToLowercase(One('a'))");
    (void)low.next();
    EXPECT_EQ(test::render<"{:?}">(low), "ToLowercase(Zero)");
    EXPECT_EQ(test::render<"{:?}">(low.inner()), "Zero");
    EXPECT_EQ(test::render<"{:#?}">(chars::to_lowercase(U'1')), "ToLowercase(\n    One(\n        '1',\n    ),\n)");
}

// The encoded tables have the shapes they are built to.
TEST(Unicode, TableShapes) {
    EXPECT_EQ(std::size(alphabetic::SHORT_OFFSET_RUNS), 52u);
    EXPECT_EQ(std::size(alphabetic::OFFSETS), 1391u);
    EXPECT_EQ(std::size(case_ignorable::SHORT_OFFSET_RUNS), 32u);
    EXPECT_EQ(std::size(case_ignorable::OFFSETS), 821u);
    EXPECT_EQ(std::size(cased::SHORT_OFFSET_RUNS), 19u);
    EXPECT_EQ(std::size(cased::OFFSETS), 283u);
    EXPECT_EQ(std::size(grapheme_extend::SHORT_OFFSET_RUNS), 31u);
    EXPECT_EQ(std::size(grapheme_extend::OFFSETS), 689u);
    EXPECT_EQ(std::size(n::SHORT_OFFSET_RUNS), 38u);
    EXPECT_EQ(std::size(n::OFFSETS), 267u);
    EXPECT_EQ(std::size(white_space::SHORT_OFFSET_RUNS), 4u);
    EXPECT_EQ(std::size(white_space::OFFSETS), 21u);

    EXPECT_EQ(std::size(lowercase::BITSET_CHUNKS_MAP), 123u);
    EXPECT_EQ(std::size(lowercase::BITSET_INDEX_CHUNKS), 18u);
    EXPECT_EQ(std::size(lowercase::BITSET_CANONICAL), 52u);
    EXPECT_EQ(std::size(lowercase::BITSET_MAPPING), 20u);
    EXPECT_EQ(std::size(uppercase::BITSET_CHUNKS_MAP), 125u);
    EXPECT_EQ(std::size(uppercase::BITSET_INDEX_CHUNKS), 17u);
    EXPECT_EQ(std::size(uppercase::BITSET_CANONICAL), 41u);
    EXPECT_EQ(std::size(uppercase::BITSET_MAPPING), 26u);

    EXPECT_EQ(std::size(conversions::TO_LOWER_TABLE), 1393u);
    EXPECT_EQ(std::size(conversions::TO_UPPER_TABLE), 1485u);
    usize lower_long = 0, upper_long = 0, upper_three = 0;
    for (const auto& e : conversions::TO_LOWER_TABLE) lower_long += e.value[1] != 0;
    for (const auto& e : conversions::TO_UPPER_TABLE) {
        upper_long += e.value[1] != 0;
        upper_three += e.value[2] != 0;
    }
    EXPECT_EQ(lower_long, 1u);
    EXPECT_EQ(upper_long, 102u);
    EXPECT_EQ(upper_three, 16u);
}

// Skip search reads at most count - 1 offsets of a header: every header's last
// offset is a zero placeholder for the range running up to its P, keeping
// the inside/outside parity of the offsets after it; the last header ends
// beyond U+10FFFF.
template <usize H, usize O>
void expect_skip_search_shape(const u32 (&runs)[H], const u8 (&offsets)[O], const char* name) {
    for (usize h = 0; h < H; ++h) {
        const usize end = h + 1 < H ? runs[h + 1] >> 21 : O;
        ASSERT_GT(end, runs[h] >> 21) << name << " header " << h << " has no offsets";
        EXPECT_EQ(offsets[end - 1], 0) << name << " header " << h;
        if (h > 0) {
            EXPECT_GT(runs[h] & CODE_POINT_MASK, runs[h - 1] & CODE_POINT_MASK);
        }
    }
    EXPECT_GT(runs[H - 1] & CODE_POINT_MASK, 0x10FFFFu) << name;
    EXPECT_EQ(runs[0] >> 21, 0u) << name;
}

TEST(Unicode, SkipSearchPlaceholders) {
    expect_skip_search_shape(alphabetic::SHORT_OFFSET_RUNS, alphabetic::OFFSETS, "alphabetic");
    expect_skip_search_shape(case_ignorable::SHORT_OFFSET_RUNS, case_ignorable::OFFSETS, "case_ignorable");
    expect_skip_search_shape(cased::SHORT_OFFSET_RUNS, cased::OFFSETS, "cased");
    expect_skip_search_shape(grapheme_extend::SHORT_OFFSET_RUNS, grapheme_extend::OFFSETS, "grapheme_extend");
    expect_skip_search_shape(n::SHORT_OFFSET_RUNS, n::OFFSETS, "n");
    expect_skip_search_shape(white_space::SHORT_OFFSET_RUNS, white_space::OFFSETS, "white_space");
}

// Every header ends a long range at its P, so P - 1 and P lie on different
// sides of the set: the lookup is right on both sides of every header boundary.
template <usize H>
void expect_flip_at_header_ends(bool (*lookup)(char32_t), const u32 (&runs)[H], const char* name) {
    for (usize h = 0; h + 1 < H; ++h) {
        const char32_t p = static_cast<char32_t>(runs[h] & CODE_POINT_MASK);
        EXPECT_NE(lookup(p - 1), lookup(p)) << name << " at U+" << std::hex << static_cast<u32>(p);
    }
}

TEST(Unicode, SkipSearchAtHeaderBoundaries) {
    expect_flip_at_header_ends(alphabetic::lookup, alphabetic::SHORT_OFFSET_RUNS, "alphabetic");
    expect_flip_at_header_ends(case_ignorable::lookup, case_ignorable::SHORT_OFFSET_RUNS, "case_ignorable");
    expect_flip_at_header_ends(cased::lookup, cased::SHORT_OFFSET_RUNS, "cased");
    expect_flip_at_header_ends(grapheme_extend::lookup, grapheme_extend::SHORT_OFFSET_RUNS, "grapheme_extend");
    expect_flip_at_header_ends(n::lookup, n::SHORT_OFFSET_RUNS, "n");
    expect_flip_at_header_ends(white_space::lookup, white_space::SHORT_OFFSET_RUNS, "white_space");
}

}  // namespace
