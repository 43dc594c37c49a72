// Encoding and decoding single characters in UTF-8 and UTF-16, the UTF-16
// units of a text, and boolean parsing.
#include <gtest/gtest.h>

#include <vector>

#include "base/chars/utf16.hpp"
#include "base/chars/utf8.hpp"
#include "base/fmt/fmt.hpp"
#include "base/str/encode_utf16.hpp"
#include "base/str/parse_bool.hpp"
#include "base/str/validation.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

using test::render;

TEST(CharsUtf8, KnownForms) {
    struct Case {
        char32_t c;
        std::vector<u8> bytes;
    };
    // Most cases sit where the encoded length changes: one byte up to U+007F, two up to U+07FF,
    // three up to U+FFFF, then four. For U+0080 the low six bits are zero and give 0x80, and the
    // remaining bits, 2, are added to 0xC0 to give 0xC2.
    const Case cases[] = {
        {U'\0', {0x00}},
        {U'\x7F', {0x7F}},
        {U'\x80', {0xC2, 0x80}},
        {U'\u07FF', {0xDF, 0xBF}},
        {U'\u0800', {0xE0, 0xA0, 0x80}},
        {U'\uFFFD', {0xEF, 0xBF, 0xBD}},
        {U'\U00010000', {0xF0, 0x90, 0x80, 0x80}},
        {U'\U0001F600', {0xF0, 0x9F, 0x98, 0x80}},
        {U'\U0010FFFF', {0xF4, 0x8F, 0xBF, 0xBF}},
    };
    for (const Case& c : cases) {
        const chars::EncodedUtf8 e = chars::encode_utf8(c.c);
        EXPECT_EQ(std::vector<u8>(e.bytes, e.bytes + e.len), c.bytes);
        EXPECT_EQ(chars::len_utf8(c.c), c.bytes.size());
    }
}

// Assertions that stop the test are used here, so a broken encoder reports its first bad value
// instead of over a million.
TEST(CharsUtf8, EveryScalarValueRoundTripsThroughBothEncodings) {
    for (u32 v = 0; v <= 0x10FFFF; ++v) {
        // Surrogates are not scalar values and have no valid UTF-8 form.
        if (v >= 0xD800 && v <= 0xDFFF) continue;
        const char32_t c = static_cast<char32_t>(v);
        u8 b[4];
        const usize n = chars::encode_utf8_raw(c, b);
        ASSERT_EQ(n, chars::len_utf8(c));
        ASSERT_TRUE(text::run_utf8_validation(b, n).is_ok()) << v;
        usize width = 0;
        ASSERT_EQ(chars::decode_utf8_unchecked(b, &width), c);
        ASSERT_EQ(width, n);
        // The backward decoder takes the end of the text, one past the last byte, and must report
        // the same width as the forward one.
        ASSERT_EQ(chars::decode_last_utf8_unchecked(b + n, &width), c);
        ASSERT_EQ(width, n);

        u16 units[2];
        const usize m = chars::encode_utf16_raw(c, units);
        ASSERT_EQ(m, chars::len_utf16(c));
        chars::DecodeUtf16 d = chars::decode_utf16(Slice<const u16>(units, m));
        Option<Result<char32_t, chars::DecodeUtf16Error>> got = d.next();
        ASSERT_TRUE(got.is_some() && got.value().is_ok() && got.value().value() == c) << v;
        // A character above U+FFFF takes two units, so the end here shows that both were consumed
        // by the single step before.
        ASSERT_TRUE(d.next().is_none());
    }
}

// The steps of decoding `units`: a character, or the lone surrogate as a negative number.
std::vector<i64> decode_steps(std::vector<u16> units) {
    // Negation keeps the two outcomes apart: a lone surrogate is at least 0xD800, so its negative
    // can't be mistaken for a character, not even for U+0000.
    std::vector<i64> out;
    chars::DecodeUtf16 d = chars::decode_utf16(Slice<const u16>(units.data(), units.size()));
    for (auto s = d.next(); s.is_some(); s = d.next())
        out.push_back(s.value().is_ok() ? static_cast<i64>(s.value().value())
                                        : -static_cast<i64>(s.value().error().unpaired_surrogate()));
    return out;
}

TEST(CharsUtf16, LoneSurrogatesAreErrorsAndTheNextUnitIsKept) {
    EXPECT_EQ(decode_steps({0xD83D, 0xDE00}), (std::vector<i64>{0x1F600}));
    EXPECT_EQ(decode_steps({0xDE00}), (std::vector<i64>{-0xDE00}));
    EXPECT_EQ(decode_steps({0xD83D}), (std::vector<i64>{-0xD83D}));
    EXPECT_EQ(decode_steps({0xD83D, 0x0041}), (std::vector<i64>{-0xD83D, 0x41}));
    // The first 0xD800 is followed by another high surrogate, so it fails alone. The second must
    // not be swallowed with it, because it pairs with 0xDC00 to give 0x10000.
    EXPECT_EQ(decode_steps({0xD800, 0xD800, 0xDC00}), (std::vector<i64>{-0xD800, 0x10000}));
    EXPECT_EQ(decode_steps({0x0061, 0xFFFF, 0xDBFF, 0xDFFF}), (std::vector<i64>{0x61, 0xFFFF, 0x10FFFF}));
}

TEST(CharsUtf16, ErrorTexts) {
    const chars::DecodeUtf16Error e(0xD83D);
    // Display writes the unit in hexadecimal and Debug in decimal: 0xD83D is 55357.
    EXPECT_EQ(render<"{}">(e), "unpaired surrogate found: d83d");
    EXPECT_EQ(render<"{:?}">(e), "DecodeUtf16Error { code: 55357 }");
    EXPECT_EQ(chars::description(e), str("unpaired surrogate found"));
}

TEST(EncodeUtf16, UnitsOfAText) {
    text::EncodeUtf16 it = text::encode_utf16("a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(it.size_hint_lower(), 4u);  // 10 bytes: at least one unit per 3
    // No character needs more units than it has UTF-8 bytes, so the byte count is the upper bound.
    // The real count, 5, lies between the two.
    EXPECT_EQ(it.size_hint_upper(), 10u);
    std::vector<u16> units;
    for (Option<u16> u = it.next(); u.is_some(); u = it.next()) units.push_back(u.value());
    EXPECT_EQ(units, (std::vector<u16>{0x61, 0xE9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(render<"[{:>20?}]">(text::encode_utf16("x")), "[  EncodeUtf16 { .. }]");
}

TEST(ParseBool, OnlyTheTwoWords) {
    EXPECT_EQ(text::parse_bool("true").unwrap(), true);
    EXPECT_EQ(text::parse_bool("false").unwrap(), false);
    // The match is exact: letter case, a trailing space, a missing letter and the digit form all
    // fail.
    for (str bad : {str(""), str("True"), str("1"), str("true "), str("fals")}) {
        Result<bool, text::ParseBoolError> r = text::parse_bool(bad);
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(render<"{}">(r.error()), "provided string was not `true` or `false`");
        EXPECT_EQ(render<"{:?}">(r.error()), "ParseBoolError { _priv: () }");
    }
    EXPECT_EQ(text::description(text::ParseBoolError{}), str("failed to parse bool"));
}

}  // namespace
}  // namespace quon
