// The library's iterators under the standard iterator machinery: what the
// concepts and the classic traits make of the cursors, and the containers
// and algorithms that take them.
#include <algorithm>
#include <iterator>
#include <ranges>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/ascii/escape_default.hpp"
#include "base/chars/case.hpp"
#include "base/chars/escape.hpp"
#include "base/chars/utf16.hpp"
#include "base/str/chars.hpp"
#include "base/str/encode_utf16.hpp"
#include "base/str/escape.hpp"
#include "base/str/lossy.hpp"
#include "base/str/ops.hpp"

namespace quon {
namespace {

template <class Range>
using CursorOf = decltype(std::declval<Range&>().begin());

// Every cursor is an input iterator and no more: walking consumes the
// iterator, so an algorithm that believed it could walk twice would see the
// second walk empty. The classic traits must say "input" for the same reason
// (std::vector's pair constructor measures a forward range before copying).
template <class Range>
constexpr bool input_only() {
    using C = CursorOf<Range>;
    return std::input_iterator<C> && !std::forward_iterator<C> && std::ranges::input_range<Range> &&
           std::ranges::common_range<Range> &&
           std::is_same_v<typename std::iterator_traits<C>::iterator_category, std::input_iterator_tag>;
}

static_assert(input_only<text::Split<char32_t>>());
static_assert(input_only<text::Split<str>>());
static_assert(input_only<text::SplitN<char32_t>>());
static_assert(input_only<text::Lines>());
static_assert(input_only<text::SplitWhitespace>());
static_assert(input_only<text::Matches<str>>());
static_assert(input_only<text::MatchIndices<str>>());
static_assert(input_only<text::Chars>());
static_assert(input_only<text::CharIndices>());
static_assert(input_only<text::Bytes>());
static_assert(input_only<text::EncodeUtf16>());
static_assert(input_only<text::EscapeDebug>());
static_assert(input_only<text::Utf8LossyChunksIter>());
static_assert(input_only<chars::EscapeUnicode>());
static_assert(input_only<chars::EscapeDefault>());
static_assert(input_only<chars::EscapeDebug>());
static_assert(input_only<chars::ToLowercase>());
static_assert(input_only<ascii::EscapeDefault>());
static_assert(input_only<chars::DecodeUtf16>());
// The item type is what `next()` hands out.
static_assert(std::is_same_v<std::iter_value_t<CursorOf<text::Chars>>, char32_t>);
static_assert(std::is_same_v<std::iter_value_t<CursorOf<text::Split<char32_t>>>, str>);

std::vector<std::string> strings(const std::vector<str>& pieces) {
    std::vector<std::string> out;
    for (str p : pieces) out.emplace_back(p.data(), p.len());
    return out;
}

TEST(IterStd, ContainersTakeTheCursorPair) {
    auto pieces = text::split(str("a,bc,,d"), ',');
    const std::vector<str> v(pieces.begin(), pieces.end());
    EXPECT_EQ(strings(v), (std::vector<std::string>{"a", "bc", "", "d"}));

    auto words = text::split_whitespace(str("  one two\tthree "));
    std::vector<str> w;
    w.assign(words.begin(), words.end());
    EXPECT_EQ(strings(w), (std::vector<std::string>{"one", "two", "three"}));

    auto cs = text::chars(str("h\u00e9\U0001F600"));
    const std::u32string u(cs.begin(), cs.end());
    EXPECT_EQ(u, U"h\u00e9\U0001F600");
}

TEST(IterStd, RangeAlgorithms) {
    EXPECT_EQ(std::ranges::distance(text::chars(str("h\u00e9llo"))), 5);
    EXPECT_EQ(std::ranges::distance(text::bytes(str("h\u00e9llo"))), 6);
    EXPECT_EQ(std::ranges::distance(text::split(str(""), ',')), 1);
    EXPECT_EQ(std::ranges::count(text::chars(str("banana")), U'a'), 3);
    EXPECT_TRUE(std::ranges::any_of(text::split(str("x=1;y=2"), ';'), [](str s) { return s == str("y=2"); }));

    auto lines = text::lines(str("a\r\nb\nc"));
    std::vector<str> got;
    std::ranges::copy(lines, std::back_inserter(got));
    EXPECT_EQ(strings(got), (std::vector<std::string>{"a", "b", "c"}));

    auto m = text::match_indices(str("abcab"), str("ab"));
    const auto it = std::ranges::find_if(m, [](text::Match x) { return x.start > 0; });
    ASSERT_NE(it, m.end());
    EXPECT_EQ((*it).start, 3u);
}

TEST(IterStd, RangeForOverCharacterIterators) {
    std::u32string seen;
    for (char32_t c : text::chars(str("a\u00df"))) seen += c;
    for (char32_t c : chars::to_uppercase(U'\u00df')) seen += c;
    for (char32_t c : chars::escape_debug(U'\n')) seen += c;
    for (char32_t c : text::escape_debug(str("\t"))) seen += c;
    EXPECT_EQ(seen, U"a\u00dfSS\\n\\t");

    std::vector<usize> positions;
    for (text::CharIndex ci : text::char_indices(str("a\u00e9b"))) positions.push_back(ci.index);
    EXPECT_EQ(positions, (std::vector<usize>{0, 1, 3}));

    std::u16string units;
    for (u16 unit : text::encode_utf16(str("a\U0001F600"))) units += static_cast<char16_t>(unit);
    EXPECT_EQ(units, u"a\U0001F600");

    std::string escaped;
    for (u8 b : ascii::escape_default(0x07)) escaped += static_cast<char>(b);
    EXPECT_EQ(escaped, "\\x07");

    const u8 broken[] = {'a', 0xFF, 'b'};
    std::vector<std::string> valid;
    for (const text::Utf8LossyChunk& c : text::Utf8Lossy::from_bytes(Slice<const u8>(broken, 3)).chunks())
        valid.emplace_back(c.valid.data(), c.valid.len());
    EXPECT_EQ(valid, (std::vector<std::string>{"a", "b"}));
}

TEST(IterStd, CursorSteps) {
    auto pieces = text::split(str("a,b,c"), ',');
    auto it = pieces.begin();
    const auto end = pieces.end();
    EXPECT_NE(it, end);
    EXPECT_EQ(end, decltype(end)());
    // Postfix: the expression yields the piece it stepped past.
    EXPECT_EQ(*it++, str("a"));
    EXPECT_EQ(*it, str("b"));
    EXPECT_EQ(it->len(), 1u);
    ++it;
    ++it;
    EXPECT_EQ(it, end);
    // A finished iterator starts an empty walk.
    EXPECT_EQ(pieces.begin(), pieces.end());

    // Each begin() starts from where the iterator stands.
    auto cs = text::chars(str("xyz"));
    EXPECT_EQ(*cs.begin(), U'x');
    EXPECT_EQ(*cs.begin(), U'y');
    EXPECT_EQ(std::ranges::distance(cs), 1);
}

}  // namespace
}  // namespace quon
