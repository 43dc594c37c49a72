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

// Hand-picked characters go through the property lookups and both case conversions, and the arrays
// behind them are then measured directly. Conversion results pass through the case iterators, so
// expansion, remaining count and printed form are checked together. The later tests treat each
// bitset as blocks of 1024 code points and each conversion table as rows reached through a small
// class number. The expected sizes and several character rows hold for one Unicode version only,
// so replacing the tables means revising them together.
TEST(Unicode, Version) {
    // Pinned because other expectations depend on it: U+2A6DE and U+1E290 are expected to be
    // non-alphabetic below, which holds in 13.0 but not in 14.0, where both were assigned to
    // letters.
    EXPECT_EQ(UNICODE_VERSION, (UnicodeVersion{13, 0, 0}));
    EXPECT_EQ(UNICODE_VERSION.major, 13);
}

TEST(Unicode, PropertyEdgeCases) {
    // A plain function pointer lets one loop drive lookups that live in separate namespaces. The
    // property name is carried along only for the failure message.
    struct Case {
        bool (*lookup)(char32_t);
        const char* property;
        char32_t c;
        bool expected;
    };
    // Many rows sit on a boundary. U+2A6DE directly follows the last CJK extension B ideograph of
    // this version, U+1F and U+9F end the two control ranges, and U+20 and U+A0 are the first
    // characters after them.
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
        // 128000 is 125 * 1024, the first code point past the 125-block maps of the cased and
        // uppercase sets. The step of 97 is odd, so successive samples land on different bit
        // positions within the 64-bit words instead of repeating a few.
        EXPECT_FALSE(lowercase::lookup(static_cast<char32_t>(v)));
        EXPECT_FALSE(uppercase::lookup(static_cast<char32_t>(v)));
    }
}

// Drains the iterator into a string. It is taken by value, so the caller's iterator keeps its
// position and can be inspected or collected again.
std::u32string collect(chars::CaseMappingIter it) {
    std::u32string out;
    for (auto c = it.next(); c.is_some(); c = it.next()) out += c.value();
    return out;
}

TEST(Unicode, CaseMappingEdgeCases) {
    using Variant = chars::CaseMappingIter::Variant;
    // Checks the characters and the iterator's variant separately, so a mapping with the right
    // text but the wrong length class still fails. The expected string has one element per code
    // point, which makes its length agree with the variant: "SS" has two and goes with Two.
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
        // The variant must be read off the mapping's zero padding, since the conversion returns a
        // fixed array of three. 'ß' gives {'S', 'S', 0} and so Two, while '1' gives {'1', 0, 0}
        // and so One.
        const chars::CaseMappingIter it = chars::CaseMappingIter::make(c.convert(c.c));
        EXPECT_EQ(it.variant(), c.variant) << std::hex << static_cast<u32>(c.c);
        EXPECT_EQ(collect(it), c.expected) << std::hex << static_cast<u32>(c.c);
    }
}

// Follows one iterator from full to empty. U+0390 is used because its upper case has three
// characters, so each remaining count from 3 down to 0 is seen.
TEST(Unicode, CaseIteratorsCountDownAndDisplay) {
    chars::ToUppercase up = chars::to_uppercase(0x390);
    // Displaying must not consume anything: the loop below still expects all three characters
    // afterwards.
    EXPECT_EQ(test::render<"{}">(up), "\u0399\u0308\u0301");
    // Both counts are read before next() is called, so they must equal what is still to come: 3,
    // then 2, then 1.
    for (usize left = 3; left > 0; --left) {
        EXPECT_EQ(up.size_hint(), iter::exact_size(left));
        EXPECT_EQ(up.len(), left);
        EXPECT_TRUE(up.next().is_some());
    }
    EXPECT_EQ(up.size_hint(), iter::exact_size(0));
    EXPECT_TRUE(up.next().is_none());
    // The brackets make an empty rendering visible as an exact result, distinct from a stray
    // character or padding.
    EXPECT_EQ(test::render<"[{}]">(up), "[]");

    // U+0130 lowers to 'i' followed by U+0307. Taking the 'i' leaves the combining dot alone,
    // which shows that display starts at the current position and not at the first character.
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
    // The variant name reflects what remains, not what the mapping began with: after its single
    // character is taken, One becomes Zero and the parentheses disappear.
    EXPECT_EQ(test::render<"{:?}">(low), "ToLowercase(Zero)");
    EXPECT_EQ(test::render<"{:?}">(low.inner()), "Zero");
    EXPECT_EQ(test::render<"{:#?}">(chars::to_lowercase(U'1')), "ToLowercase(\n    One(\n        '1',\n    ),\n)");
}

// The encoded tables have the shapes they are built to.
TEST(Unicode, TableShapes) {
    // Used for both the measured and the expected sizes. Rows are paired by index and the names
    // are never compared, so the two arrays below must keep the same property order.
    struct Shape {
        const char* property;
        usize map, chunks, words;
    };
    const Shape shapes[] = {
        {"alphabetic", std::size(alphabetic::BITSET_CHUNKS_MAP), std::size(alphabetic::BITSET_INDEX_CHUNKS),
         std::size(alphabetic::BITSET_CANONICAL)},
        {"case_ignorable", std::size(case_ignorable::BITSET_CHUNKS_MAP), std::size(case_ignorable::BITSET_INDEX_CHUNKS),
         std::size(case_ignorable::BITSET_CANONICAL)},
        {"cased", std::size(cased::BITSET_CHUNKS_MAP), std::size(cased::BITSET_INDEX_CHUNKS),
         std::size(cased::BITSET_CANONICAL)},
        {"grapheme_extend", std::size(grapheme_extend::BITSET_CHUNKS_MAP),
         std::size(grapheme_extend::BITSET_INDEX_CHUNKS), std::size(grapheme_extend::BITSET_CANONICAL)},
        {"n", std::size(n::BITSET_CHUNKS_MAP), std::size(n::BITSET_INDEX_CHUNKS), std::size(n::BITSET_CANONICAL)},
        {"white_space", std::size(white_space::BITSET_CHUNKS_MAP), std::size(white_space::BITSET_INDEX_CHUNKS),
         std::size(white_space::BITSET_CANONICAL)},
        {"lowercase", std::size(lowercase::BITSET_CHUNKS_MAP), std::size(lowercase::BITSET_INDEX_CHUNKS),
         std::size(lowercase::BITSET_CANONICAL)},
        {"uppercase", std::size(uppercase::BITSET_CHUNKS_MAP), std::size(uppercase::BITSET_INDEX_CHUNKS),
         std::size(uppercase::BITSET_CANONICAL)},
    };
    // The chunk map ends at the block of the last member (U+E01EF for the
    // case-ignorable and grapheme-extending variation selectors).
    const Shape expected[] = {
        {"alphabetic", 197, 51, 255}, {"case_ignorable", 897, 34, 183},
        {"cased", 125, 19, 63},       {"grapheme_extend", 897, 31, 144},
        {"n", 127, 34, 74},           {"white_space", 13, 5, 6},
        {"lowercase", 123, 18, 72},   {"uppercase", 125, 17, 67},
    };
    // The size bound counts one byte per map entry, 16 per index chunk and 8 per word. The
    // alphabetic set comes closest to it: 197 + 16 * 51 + 8 * 255 = 3053 bytes, against a limit of
    // 3200.
    for (usize i = 0; i < std::size(shapes); ++i) {
        EXPECT_EQ(shapes[i].map, expected[i].map) << shapes[i].property;
        EXPECT_EQ(shapes[i].chunks, expected[i].chunks) << shapes[i].property;
        EXPECT_EQ(shapes[i].words, expected[i].words) << shapes[i].property;
        // A few kilobytes at most.
        EXPECT_LE(shapes[i].map + 16 * shapes[i].chunks + 8 * shapes[i].words, 3200u) << shapes[i].property;
    }

    EXPECT_EQ(std::size(conversions::TO_LOWER_TABLE), 1393u);
    EXPECT_EQ(std::size(conversions::TO_UPPER_TABLE), 1485u);
    // Unused places in a value are zero, so a non-zero second or third place marks a longer
    // mapping. The three-character rows are also counted as long, which leaves 102 - 16 = 86
    // upper-case rows with exactly two.
    usize lower_long = 0, upper_long = 0, upper_three = 0;
    for (const auto& e : conversions::TO_LOWER_TABLE) lower_long += e.value[1] != 0;
    for (const auto& e : conversions::TO_UPPER_TABLE) {
        upper_long += e.value[1] != 0;
        upper_three += e.value[2] != 0;
    }
    EXPECT_EQ(lower_long, 1u);
    EXPECT_EQ(upper_long, 102u);
    EXPECT_EQ(upper_three, 16u);

    // The delta counts include the zero delta of class 0, so 79 distinct offsets serve the
    // lower-case table and 94 the upper-case one.
    EXPECT_EQ(std::size(conversions::TO_LOWER_DELTAS), 80u);
    EXPECT_EQ(std::size(conversions::TO_LOWER_CLASS_MAP), 123u);
    EXPECT_EQ(std::size(conversions::TO_LOWER_CLASS_CHUNKS), 15u);
    EXPECT_EQ(std::size(conversions::TO_LOWER_CLASS_RUNS), 74u);
    EXPECT_EQ(std::size(conversions::TO_UPPER_DELTAS), 95u);
    EXPECT_EQ(std::size(conversions::TO_UPPER_CLASS_MAP), 123u);
    EXPECT_EQ(std::size(conversions::TO_UPPER_CLASS_CHUNKS), 17u);
    EXPECT_EQ(std::size(conversions::TO_UPPER_CLASS_RUNS), 92u);
}

// Every distinct word of a bitset is stored once, in increasing order, so the
// byte that names it suffices.
template <usize W>
void expect_distinct_words(const u64 (&words)[W], const char* name) {
    // Comparing neighbours is enough: strict increase carries along the array, so no two words
    // anywhere in it can be equal.
    for (usize i = 1; i < W; ++i) EXPECT_LT(words[i - 1], words[i]) << name << " word " << i;
}

TEST(Unicode, BitsetWordsStoredOnce) {
    expect_distinct_words(alphabetic::BITSET_CANONICAL, "alphabetic");
    expect_distinct_words(case_ignorable::BITSET_CANONICAL, "case_ignorable");
    expect_distinct_words(cased::BITSET_CANONICAL, "cased");
    expect_distinct_words(grapheme_extend::BITSET_CANONICAL, "grapheme_extend");
    expect_distinct_words(n::BITSET_CANONICAL, "n");
    expect_distinct_words(white_space::BITSET_CANONICAL, "white_space");
    expect_distinct_words(lowercase::BITSET_CANONICAL, "lowercase");
    expect_distinct_words(uppercase::BITSET_CANONICAL, "uppercase");
}

// The class index of a conversion table: class 0 is "no entry" (delta 0), the
// other deltas are distinct and non-zero, and the rows of several characters
// are exactly the table's multi-character entries, in order, one class each.
template <usize N, usize K, usize X>
void expect_class_index(const CaseTableEntry (&table)[N], const i32 (&deltas)[K], const u16 (&multi_rows)[X],
                        const char* name) {
    // Offset classes and multi-character classes share one numbering that has to fit in a byte.
    // The upper-case table uses 95 + 102 = 197 of the 256 values.
    static_assert(K + X <= 256);
    EXPECT_EQ(deltas[0], 0) << name;
    for (usize i = 1; i < K; ++i) {
        EXPECT_NE(deltas[i], 0) << name;
        // The deltas are not required to be sorted, so each one is compared with all earlier ones
        // instead of just its neighbour.
        for (usize j = 1; j < i; ++j) EXPECT_NE(deltas[i], deltas[j]) << name;
    }
    // Cursor into multi_rows, advanced once per multi-character row, so both lists are walked in
    // step and a missing, extra or reordered row shows up.
    usize next = 0;
    for (usize row = 0; row < N; ++row) {
        if (table[row].value[1] == 0) continue;
        // Must stay an ASSERT: it leaves the function before the next line would read past the end
        // of multi_rows.
        ASSERT_LT(next, X) << name;
        EXPECT_EQ(multi_rows[next++], row) << name;
    }
    // Catches the opposite case, where multi_rows has entries left after the table's last
    // multi-character row.
    EXPECT_EQ(next, X) << name;
}

TEST(Unicode, CaseClassIndex) {
    expect_class_index(conversions::TO_LOWER_TABLE, conversions::TO_LOWER_DELTAS, conversions::TO_LOWER_MULTI_ROWS,
                       "lower");
    expect_class_index(conversions::TO_UPPER_TABLE, conversions::TO_UPPER_DELTAS, conversions::TO_UPPER_MULTI_ROWS,
                       "upper");
}

// On both sides of the end of each chunk map: the last block it covers holds
// the last member, and nothing beyond it is a member.
TEST(Unicode, LookupsAtTheEndOfTheChunkMap) {
    // The block count is taken from the array itself, so the boundary moves with the tables and
    // needs no edit here.
    struct End {
        bool (*lookup)(char32_t);
        usize blocks;
        const char* name;
    };
    const End ends[] = {
        {alphabetic::lookup, std::size(alphabetic::BITSET_CHUNKS_MAP), "alphabetic"},
        {case_ignorable::lookup, std::size(case_ignorable::BITSET_CHUNKS_MAP), "case_ignorable"},
        {cased::lookup, std::size(cased::BITSET_CHUNKS_MAP), "cased"},
        {grapheme_extend::lookup, std::size(grapheme_extend::BITSET_CHUNKS_MAP), "grapheme_extend"},
        {n::lookup, std::size(n::BITSET_CHUNKS_MAP), "n"},
        {white_space::lookup, std::size(white_space::BITSET_CHUNKS_MAP), "white_space"},
        {lowercase::lookup, std::size(lowercase::BITSET_CHUNKS_MAP), "lowercase"},
        {uppercase::lookup, std::size(uppercase::BITSET_CHUNKS_MAP), "uppercase"},
    };
    for (const End& e : ends) {
        // One map entry covers 1024 code points. The white-space map has 13 entries, so this is 13
        // * 1024 = 0x3400, and the last covered block starts at U+3000, itself a member.
        const u32 first_beyond = static_cast<u32>(e.blocks) << 10;
        bool any = false;
        // Finding a member here shows that the map has no useless trailing entry. Once one is
        // found, the short circuit skips the remaining lookups.
        for (u32 v = first_beyond - 1024; v < first_beyond; ++v) any = any || e.lookup(static_cast<char32_t>(v));
        EXPECT_TRUE(any) << e.name << ": the last block of the map holds no member";
        // These two blocks have no map entry, so the lookup has to answer false from the range
        // alone, without indexing the map.
        for (u32 v = first_beyond; v < first_beyond + 2048; ++v)
            EXPECT_FALSE(e.lookup(static_cast<char32_t>(v))) << e.name << " at U+" << std::hex << v;
    }
}

}  // namespace
