// `str` beside the standard text types: the implicit view conversion, the
// checked conversion back, comparisons, the generic size names, and the
// text of a match.
#include <algorithm>
#include <compare>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/slice/slice.hpp"
#include "base/str/ops.hpp"
#include "base/str/str.hpp"
#include "base/str/validation.hpp"
#include "support/panic_capture.hpp"

namespace quon {
namespace {

// The view conversion is implicit; nothing converts implicitly the other way,
// since a standard text need not be UTF-8.
static_assert(std::is_convertible_v<str, std::string_view>);
static_assert(!std::is_convertible_v<std::string_view, str>);
static_assert(!std::is_convertible_v<std::string, str>);
// std::string's explicit constructor from views copies a str.
static_assert(std::is_constructible_v<std::string, str>);
// A view of a temporary std::string would dangle: refused.
template <class T>
constexpr bool viewable = requires(T&& t) { str::from_utf8(static_cast<T&&>(t)); };
static_assert(!viewable<std::string>);
static_assert(viewable<const std::string&>);
static_assert(viewable<std::string&>);
static_assert(viewable<std::string_view>);

TEST(StrStd, ConvertsToAStringView) {
    const str s("h\u00e9llo");
    const std::string_view v = s;
    EXPECT_EQ(v.data(), s.data());
    EXPECT_EQ(v.size(), 6u);
    EXPECT_EQ(std::string(s), "h\u00e9llo");
    constexpr std::string_view at_compile_time = str("abc");
    static_assert(at_compile_time.size() == 3);
    // Functions taking views accept a str as it is.
    auto length = [](std::string_view x) { return x.size(); };
    EXPECT_EQ(length(str("four")), 4u);
    std::string appended = "x";
    appended += str("yz");
    EXPECT_EQ(appended, "xyz");
}

TEST(StrStd, FromUtf8ChecksAStandardText) {
    struct Case {
        std::string bytes;
        bool ok;
        usize valid_up_to;
        Option<u8> error_len;
    };
    const Case cases[] = {
        {"", true, 0, None},
        {"plain", true, 0, None},
        {"\xE2\x82\xAC and \xF0\x9F\x98\x80", true, 0, None},
        {"ab\xFF" "cd", false, 2, Some(u8{1})},
        {"ab\xE2\x82", false, 2, None},             // ends inside a sequence
        {"\xED\xA0\x80", false, 0, Some(u8{1})},     // a surrogate
        {std::string("a\0b", 3), true, 0, None},     // a zero byte is a character
    };
    for (const Case& c : cases) {
        const Result<str, text::Utf8Error> r = str::from_utf8(c.bytes);
        ASSERT_EQ(r.is_ok(), c.ok) << c.bytes;
        if (c.ok) {
            EXPECT_EQ(r.value().data(), c.bytes.data());  // a view, not a copy
            EXPECT_EQ(r.value().len(), c.bytes.size());
        } else {
            EXPECT_EQ(r.error().valid_up_to(), c.valid_up_to) << c.bytes;
            EXPECT_EQ(r.error().error_len(), c.error_len) << c.bytes;
        }
        // The same answer through a view and through the byte validator.
        const std::string_view view = c.bytes;
        EXPECT_EQ(str::from_utf8(view).is_ok(), c.ok);
        EXPECT_EQ(text::from_utf8(Slice<const u8>(reinterpret_cast<const u8*>(view.data()), view.size())).is_ok(),
                  c.ok);
    }
}

TEST(StrStd, ComparesWithStandardTexts) {
    const str s("abc");
    EXPECT_TRUE(s == std::string("abc"));
    EXPECT_TRUE(std::string("abc") == s);
    EXPECT_TRUE(std::string_view("abc") == s);
    EXPECT_TRUE(s == std::string_view("abc"));
    EXPECT_FALSE(s == std::string("abd"));
    EXPECT_FALSE(s == std::string("ab"));
    EXPECT_FALSE(s == std::string("abc\0", 4));
    EXPECT_TRUE(s != std::string("x"));
    // Bytes that are not UTF-8 compare as bytes.
    EXPECT_FALSE(str("") == std::string("\xFF"));
}

TEST(StrStd, ThreeWayOrderAgreesWithTheOperators) {
    const str texts[] = {"", "a", "ab", "b", "\u00e9", "\U0001F600", "a\0", "ab\u00e9"};
    for (str a : texts)
        for (str b : texts) {
            const std::strong_ordering o = a <=> b;
            EXPECT_EQ(o < 0, a < b) << std::string_view(a) << " " << std::string_view(b);
            EXPECT_EQ(o == 0, a == b) << std::string_view(a) << " " << std::string_view(b);
            EXPECT_EQ(o > 0, a > b) << std::string_view(a) << " " << std::string_view(b);
        }
    std::vector<str> v(std::begin(texts), std::end(texts));
    std::ranges::sort(v);
    EXPECT_TRUE(std::ranges::is_sorted(v, [](str a, str b) { return a < b; }));
}

TEST(StrStd, GenericSizeNames) {
    const str s("\u00e9t\u00e9");
    EXPECT_EQ(s.size(), s.len());
    EXPECT_EQ(s.empty(), s.is_empty());
    EXPECT_TRUE(str().empty());
    int items[] = {1, 2, 3};
    const Slice<int> slice(items);
    EXPECT_EQ(slice.size(), 3u);
    EXPECT_FALSE(slice.empty());
    EXPECT_TRUE(Slice<int>().empty());
}

TEST(StrStd, MatchText) {
    const str haystack("one fish two fish");
    std::vector<std::string> texts;
    for (text::Match m : text::match_indices(haystack, str("fish")))
        texts.emplace_back(std::string_view(m.text(haystack)));
    EXPECT_EQ(texts, (std::vector<std::string>{"fish", "fish"}));
    // A range that does not fit the haystack given panics at the caller.
    const text::Match m{4, 8};
    EXPECT_PANIC((void)m.text(str("one")), "byte index 4 is out of bounds of `one`");
}

TEST(SliceAt, ReportsTheCallersLine) {
    int items[] = {1, 2, 3};
    const Slice<int> s(items);
    EXPECT_EQ(s.at(2), 3);
    const unsigned line = __LINE__ + 2;
    try {
        (void)s.at(3);
        FAIL() << "no panic";
    } catch (const test::CapturedPanic& p) {
        EXPECT_EQ(p.message, "index out of bounds: the len is 3 but the index is 3");
        EXPECT_EQ(p.line, line);
        EXPECT_NE(p.file.find("str_std_test.cpp"), std::string::npos) << p.file;
    }
    // The operator cannot: its panic names the library's header.
    try {
        (void)s[3];
        FAIL() << "no panic";
    } catch (const test::CapturedPanic& p) {
        EXPECT_NE(p.file.find("slice.hpp"), std::string::npos) << p.file;
    }
}

}  // namespace
}  // namespace quon
