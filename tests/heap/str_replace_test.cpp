// replace and replacen into a new String.
#include <gtest/gtest.h>

#include <string>

#include "heap/str/replace.hpp"

namespace quon::text {
namespace {

std::string to_std(const String& s) { return std::string(s.as_str().data(), s.as_str().len()); }

TEST(Replace, EveryKindOfNeedle) {
    EXPECT_EQ(to_std(replace(str("this is old"), "old", str("new"))), "this is new");
    EXPECT_EQ(to_std(replace(str("aaaa"), "aa", str("b"))), "bb");  // matches do not overlap
    // The match at byte 0 uses up four bytes, and the search resumes after them, so the possible
    // match at byte 2 is never taken and "ab" stays.
    EXPECT_EQ(to_std(replace(str("ababab"), "abab", str("X"))), "Xab");
    EXPECT_EQ(to_std(replace(str("héllo wörld"), U'ö', str("o"))), "héllo world");
    EXPECT_EQ(to_std(replace(str("a1b22"), [](char32_t c) { return c >= '0' && c <= '9'; }, str("#"))), "a#b##");
    // An empty needle matches at every character boundary, both ends included: two characters give
    // three matches.
    EXPECT_EQ(to_std(replace(str("ab"), "", str("-"))), "-a-b-");
    EXPECT_EQ(to_std(replace(str(""), "x", str("y"))), "");
    EXPECT_EQ(to_std(replace(str("no match"), "zz", str("y"))), "no match");
    EXPECT_EQ(to_std(replace(str("x.y.z"), U'.', str(""))), "xyz");
}

TEST(Replace, CountedReplacement) {
    EXPECT_EQ(to_std(replacen(str("foo foo 123 foo"), "foo", str("new"), 2)), "new new 123 foo");
    EXPECT_EQ(to_std(replacen(str("foo"), "foo", str("bar"), 0)), "foo");
    // The limit of 2 is spent on the boundaries before 'a' and before 'b', so "bc" is copied as it
    // is, with nothing added at the end.
    EXPECT_EQ(to_std(replacen(str("abc"), "", str("-"), 2)), "-a-bc");
}

}  // namespace
}  // namespace quon::text
