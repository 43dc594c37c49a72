// String case conversion: the final-sigma rule in context, mappings longer
// than their input, and a differential run over random texts against the
// Unicode 13.0.0 reference data.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "heap/str/case.hpp"
#include "support/unicode_reference.hpp"
#include "support/long_tests.hpp"

namespace {

using namespace quon;

String lower_string(const std::string& s) { return text::to_lowercase(str::from_utf8_unchecked(s.data(), s.size())); }
String upper_string(const std::string& s) { return text::to_uppercase(str::from_utf8_unchecked(s.data(), s.size())); }

std::string lower(const std::string& s) {
    const String out = lower_string(s);
    return std::string(out.data(), out.len());
}
std::string upper(const std::string& s) {
    const String out = upper_string(s);
    return std::string(out.data(), out.len());
}

// The result's capacity is the input's length unless a mapping is longer than
// its character (`grows`); then it is at least the result's length.
TEST(StrCase, EdgeCases) {
    struct Case {
        String (*convert)(const std::string&);
        std::string input;
        std::string expected;
        bool grows;
    };
    const Case cases[] = {
        {lower_string, "ΣΑΣ", "σας", false},  // the last sigma ends the word, the first does not
        {lower_string, "Σ", "σ", false},      // no cased letter before it
        {lower_string, "AΣ.", "aς.", false},
        {lower_string, "AΣB", "aσb", false},
        {lower_string, "A'Σ", "a'ς", false},  // the apostrophe is case-ignorable
        {lower_string, "AΣ'B", "aσ'b", false},
        {lower_string, "AΣ\u0301", "aς\u0301", false},  // a combining mark after it is skipped
        {lower_string, "ΟΔΥΣΣΕΥΣ ΣΟΦΟΣ", "οδυσσευς σοφος", false},
        {lower_string, "1Σ", "1σ", false},     // a digit is not cased
        {lower_string, "ᾼΣ", "ᾳς", false},     // a title-case letter is cased
        {lower_string, "İ", "i\u0307", true},  // longer than its input
        {lower_string, "İİİİİİİİİ", "i\u0307i\u0307i\u0307i\u0307i\u0307i\u0307i\u0307i\u0307i\u0307", true},
        {lower_string, "\u023A", "\u2C65", true},  // one character, two bytes to three
        {lower_string, "é", "é", false},
        {lower_string, "É", "é", false},
        {lower_string, "ΑΒΓ", "αβγ", false},
        {lower_string, "ΑΒΓ ΔΕΖ ΗΘΙ ΚΛΜ", "αβγ δεζ ηθι κλμ", false},
        {lower_string, "\u2126\u212A", "ωk", false},  // shorter than the input
        {lower_string, "ДОМ домик ÀÉÎ", "дом домик àéî", false},
        {lower_string, "HELLO, World 123!", "hello, world 123!", false},
        {lower_string, "@[`{AZaz", "@[`{azaz", false},
        {lower_string, "", "", false},
        {upper_string, "ß", "SS", false},
        {upper_string, "", "", false},
        {upper_string, "straße", "STRASSE", false},
        {upper_string, "\u0390", "\u0399\u0308\u0301", true},
        {upper_string, "ﬃ ǆ ǅ", "FFI Ǆ Ǆ", false},
        {upper_string, "σας", "ΣΑΣ", false},
        {upper_string, "é", "É", false},
        {upper_string, "αβγ", "ΑΒΓ", false},
        {upper_string, "\u0250", "\u2C6F", true},
        {upper_string, "hello, World 123!", "HELLO, WORLD 123!", false},
        {upper_string, "@[`{AZaz", "@[`{AZAZ", false},
        {upper_string, "\U0001E922\U00010428", "\U0001E900\U00010400", false},
    };
    for (const Case& c : cases) {
        const String out = c.convert(c.input);
        EXPECT_EQ(std::string(out.data(), out.len()), c.expected) << c.input;
        if (c.grows)
            EXPECT_GE(out.capacity(), out.len()) << c.input;
        else
            EXPECT_EQ(out.capacity(), c.input.size()) << c.input;
    }
}

TEST(StrCase, CapacityAndGrowth) {
    const std::string ascii(100, 'Q');
    const String a = text::to_lowercase(str::from_utf8_unchecked(ascii.data(), ascii.size()));
    EXPECT_EQ(a.len(), 100u);
    EXPECT_EQ(a.capacity(), 100u);
    EXPECT_EQ(std::string(a.data(), a.len()), std::string(100, 'q'));

    // Each U+0390 (two bytes) becomes three characters of two bytes each.
    std::string iota;
    for (int i = 0; i < 1000; ++i) iota += "\u0390";
    const String grown = text::to_uppercase(str::from_utf8_unchecked(iota.data(), iota.size()));
    EXPECT_EQ(grown.len(), 6000u);
    std::string expected;
    for (int i = 0; i < 1000; ++i) expected += "\u0399\u0308\u0301";
    EXPECT_TRUE(std::string(grown.data(), grown.len()) == expected);
}

std::string utf8_of(const std::u32string& chars) {
    std::string utf8;
    for (char32_t c : chars) {
        char buf[4];
        utf8.append(buf, fmt::encode_utf8(c, buf));
    }
    return utf8;
}

// The reference: each character through the reference mappings, the sigma
// rule straight from the reference sets.
std::string reference_convert(const std::u32string& chars, bool to_lower) {
    const auto& ref = test::UnicodeReference::get();
    const auto& ignorable = ref.set("case_ignorable");
    const auto& cased = ref.set("cased");
    std::u32string out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (to_lower && c == 0x3A3) {
            std::size_t b = i;
            while (b > 0 && ignorable[chars[b - 1]]) --b;
            bool final = b > 0 && cased[chars[b - 1]];
            std::size_t a = i + 1;
            while (a < chars.size() && ignorable[chars[a]]) ++a;
            if (a < chars.size() && cased[chars[a]]) final = false;
            out += final ? U'\u03C2' : U'\u03C3';
            continue;
        }
        for (char32_t m : ref.mapped(to_lower ? "lower" : "upper", c))
            if (m != 0) out += m;
    }
    return utf8_of(out);
}

// Long texts whose characters share their low bits: the mappings of recent
// characters are remembered per call, and each must replace the other.
TEST(StrCase, RepeatedAndCollidingCharacters) {
    std::u32string chars;
    for (int i = 0; i < 200; ++i) chars += U"\u0100\u0200\u0400\u0500\U00010400\u0130\u00DF\u03A3a";
    const std::string text = utf8_of(chars);
    EXPECT_EQ(lower(text), reference_convert(chars, true));
    EXPECT_EQ(upper(text), reference_convert(chars, false));
}

TEST(StrCase, DifferentialAgainstReference) {
    // ASCII of both cases, sigmas, case-ignorable marks and punctuation,
    // characters with multi-character mappings, and some from every plane.
    const std::u32string alphabet =
        U"AZaz09 .'\u00AD\u0301\u05BF\u03A3\u03A3\u03A3\u03C3\u03C2\u0391\u03B1\u00DF\u0130\u0390\u1F80\uFB03"
        U"\u01C5\u0149\u00C0\u00E0\u0410\u0430\u4E2D\U0001F600\U0001E900\U0001E922\U00010400\U000E0001";
    std::mt19937 rng(20200310);
    const int rounds = test::long_tests() ? 200000 : 20000;
    for (int round = 0; round < rounds; ++round) {
        std::u32string chars;
        const std::size_t len = rng() % 40;
        // Long ASCII stretches exercise the eight-byte path at every alignment.
        for (std::size_t i = 0; i < len; ++i) {
            if (rng() % 4 == 0)
                chars.append(rng() % 12, static_cast<char32_t>(U'a' + rng() % 26) & ~(rng() % 2 ? 0x20 : 0));
            else
                chars += alphabet[rng() % alphabet.size()];
        }
        const std::string utf8 = utf8_of(chars);
        ASSERT_EQ(lower(utf8), reference_convert(chars, true)) << utf8;
        ASSERT_EQ(upper(utf8), reference_convert(chars, false)) << utf8;
    }
}

}  // namespace
