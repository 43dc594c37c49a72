// Every code point from U+0000 to U+10FFFF against the Unicode 13.0.0
// reference data in tests/data (written from the Character Database itself,
// not from the library's encoded tables): each property lookup, the character
// predicates built on them, both case mappings and the printable test.
#include <gtest/gtest.h>

#include <vector>

#include "base/chars/case.hpp"
#include "base/chars/escape.hpp"
#include "base/chars/predicates.hpp"
#include "base/chars/printable.hpp"
#include "base/unicode/unicode.hpp"
#include "support/unicode_reference.hpp"

namespace {

using namespace quon;

constexpr u32 END = test::UnicodeReference::END;

const test::UnicodeReference& reference() { return test::UnicodeReference::get(); }

const std::vector<bool>& set(const char* name) { return reference().set(name); }

TEST(UnicodeExhaustive, ReferenceFileIsComplete) {
    for (const char* name : {"alphabetic", "case_ignorable", "cased", "cc", "grapheme_extend", "lowercase", "n",
                             "uppercase", "white_space", "printable"})
        EXPECT_NO_THROW(reference().set(name)) << name;
    // The shapes the case tables are built to: one lower-case entry with more
    // than one character, 102 upper-case entries with more, 16 with three.
    ASSERT_EQ(reference().map("lower").size(), 1393u);
    ASSERT_EQ(reference().map("upper").size(), 1485u);
}

TEST(UnicodeExhaustive, PropertyLookupsAndPredicates) {
    const auto& alphabetic = set("alphabetic");
    const auto& case_ignorable = set("case_ignorable");
    const auto& cased = set("cased");
    const auto& cc = set("cc");
    const auto& grapheme_extend = set("grapheme_extend");
    const auto& lowercase = set("lowercase");
    const auto& n = set("n");
    const auto& uppercase = set("uppercase");
    const auto& white_space = set("white_space");
    usize failures = 0;
    for (u32 v = 0; v < END && failures < 20; ++v) {
        const char32_t c = static_cast<char32_t>(v);
        const bool ok = unicode::alphabetic::lookup(c) == alphabetic[v] &&
                        unicode::case_ignorable::lookup(c) == case_ignorable[v] &&
                        unicode::cased::lookup(c) == cased[v] && unicode::cc::lookup(c) == cc[v] &&
                        unicode::grapheme_extend::lookup(c) == grapheme_extend[v] &&
                        unicode::lowercase::lookup(c) == lowercase[v] && unicode::n::lookup(c) == n[v] &&
                        unicode::uppercase::lookup(c) == uppercase[v] &&
                        unicode::white_space::lookup(c) == white_space[v] && chars::is_alphabetic(c) == alphabetic[v] &&
                        chars::is_lowercase(c) == lowercase[v] && chars::is_uppercase(c) == uppercase[v] &&
                        chars::is_whitespace(c) == white_space[v] && chars::is_numeric(c) == n[v] &&
                        chars::is_control(c) == cc[v] && chars::is_alphanumeric(c) == (alphabetic[v] || n[v]);
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "a property of U+" << std::hex << v << " differs from the reference";
        }
    }
}

TEST(UnicodeExhaustive, CaseMappings) {
    usize failures = 0;
    for (u32 v = 0; v < END && failures < 20; ++v) {
        const char32_t c = static_cast<char32_t>(v);
        const auto expect = [c](const char* name) {
            const test::UnicodeReference::Mapping m = reference().mapped(name, c);
            return unicode::CaseMapping{{m[0], m[1], m[2]}};
        };
        const unicode::CaseMapping l = unicode::conversions::to_lower(c);
        const unicode::CaseMapping u = unicode::conversions::to_upper(c);
        const usize l_len = 1 + (l.chars[1] != 0) + (l.chars[2] != 0);
        const usize u_len = 1 + (u.chars[1] != 0) + (u.chars[2] != 0);
        const bool ok = l == expect("lower") && u == expect("upper") && chars::to_lowercase(c).len() == l_len &&
                        chars::to_uppercase(c).len() == u_len;
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "a case mapping of U+" << std::hex << v << " differs from the reference";
        }
    }
}

TEST(UnicodeExhaustive, PrintableAndDebugEscape) {
    const auto& printable = set("printable");
    const auto& grapheme_extend = set("grapheme_extend");
    usize failures = 0;
    for (u32 v = 0; v < END && failures < 20; ++v) {
        const char32_t c = static_cast<char32_t>(v);
        // The debug escape keeps a character as it is exactly when it is
        // printable, does not extend a grapheme, and is not a quote or a
        // backslash.
        const bool verbatim = printable[v] && !grapheme_extend[v] && c != U'\'' && c != U'"' && c != U'\\';
        const bool ok = chars::is_printable(c) == printable[v] && (chars::escape_debug(c).len() == 1) == verbatim;
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "the printable test of U+" << std::hex << v << " differs from the reference";
        }
    }
}

// Values beyond U+10FFFF are in no set, map to themselves, and are escaped.
TEST(UnicodeExhaustive, ValuesBeyondTheCodeSpace) {
    for (u32 v : {0x110000u, 0x1FFFFFu, 0x200000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const char32_t c = static_cast<char32_t>(v);
        EXPECT_FALSE(unicode::alphabetic::lookup(c) || unicode::case_ignorable::lookup(c) ||
                     unicode::cased::lookup(c) || unicode::cc::lookup(c) || unicode::grapheme_extend::lookup(c) ||
                     unicode::lowercase::lookup(c) || unicode::n::lookup(c) || unicode::uppercase::lookup(c) ||
                     unicode::white_space::lookup(c) || chars::is_printable(c))
            << std::hex << v;
        EXPECT_EQ(unicode::conversions::to_lower(c), (unicode::CaseMapping{{c, 0, 0}}));
        EXPECT_EQ(unicode::conversions::to_upper(c), (unicode::CaseMapping{{c, 0, 0}}));
    }
}

}  // namespace
