// `String` and `Vec` beside the standard types: copies to and from
// std::string, the borrowed view, the generic size names, standard
// algorithms, and `at`, whose panic names the caller's line.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "heap/string/string.hpp"
#include "heap/vec/vec.hpp"
#include "interop/std_string.hpp"

namespace quon {
namespace {

// An lvalue lends a view; a temporary would leave it dangling, so it cannot.
static_assert(std::is_convertible_v<const String&, std::string_view>);
static_assert(std::is_convertible_v<String&, std::string_view>);
static_assert(!std::is_convertible_v<String, std::string_view>);
// std::string's explicit constructor copies through the view, from a
// temporary too (it binds the temporary to a const reference).
static_assert(std::is_constructible_v<std::string, const String&>);
static_assert(std::is_constructible_v<std::string, String>);

TEST(StringStd, CopiesBothWays) {
    const String s = String::from("gr\u00fc\u00df");
    const std::string copy(s);
    EXPECT_EQ(copy, "gr\u00fc\u00df");
    EXPECT_NE(static_cast<const void*>(copy.data()), static_cast<const void*>(s.data()));
    const std::string_view view = s;
    EXPECT_EQ(view.data(), s.data());
    EXPECT_EQ(to_std_string(s), copy);
    EXPECT_EQ(to_std_string(s.as_str()), copy);
    EXPECT_EQ(std::string(String::from("temp")), "temp");

    const Result<String, text::Utf8Error> back = String::from_utf8(copy);
    ASSERT_TRUE(back.is_ok());
    EXPECT_EQ(back.value(), s);
    EXPECT_NE(back.value().data(), copy.data());
    const Result<String, text::Utf8Error> bad = String::from_utf8(std::string_view("ok\xC0\x80"));
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(bad.error().valid_up_to(), 2u);
    EXPECT_EQ(bad.error().error_len(), Option<u8>(Some(u8{1})));

    EXPECT_TRUE(s == copy);
    EXPECT_TRUE(copy == s);
    EXPECT_TRUE(std::string_view("x") != String::from("y"));
    EXPECT_EQ(s.size(), s.len());
    EXPECT_FALSE(s.empty());
    EXPECT_TRUE(String().empty());
}

TEST(VecStd, SizeNamesAndAlgorithms) {
    Vec<int> v{5, 3, 9, 1};
    EXPECT_EQ(v.size(), 4u);
    EXPECT_FALSE(v.empty());
    std::ranges::sort(v);
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{1, 3, 5, 9}));
    EXPECT_EQ(std::ranges::count_if(v, [](int x) { return x > 2; }), 3);
    v.at(0) = 7;
    const Vec<int>& cv = v;
    EXPECT_EQ(cv.at(0), 7);
    EXPECT_TRUE(Vec<str>().empty());
}

TEST(VecStdDeathTest, AtNamesTheCallersLine) {
    Vec<int> v{1, 2, 3};
    const std::string here = std::string("std_interop_test.cpp:") + std::to_string(__LINE__ + 1);
    EXPECT_DEATH((void)v.at(7), "panicked at 'index out of bounds: the len is 3 but the index is 7', .*" + here);
    const Vec<int>& cv = v;
    const std::string there = std::string("std_interop_test.cpp:") + std::to_string(__LINE__ + 1);
    EXPECT_DEATH((void)cv.at(3), "the len is 3 but the index is 3', .*" + there);
    // The operator names a library header instead.
    EXPECT_DEATH((void)v[7], "the len is 3 but the index is 7', .*slice.hpp");
}

}  // namespace
}  // namespace quon
