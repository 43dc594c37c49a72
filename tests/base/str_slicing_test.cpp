// Checked slicing of `str` and the panics of a bad range.
#include <gtest/gtest.h>

#include <string>

#include "base/str/ops.hpp"
#include "support/panic_capture.hpp"

namespace quon::text {
namespace {

// The result views the bytes of `s` without validating them, so `s` must outlive it and already
// hold UTF-8.
str S(const std::string& s) { return str::from_utf8_unchecked(s.data(), s.size()); }
std::string to_std(str s) { return std::string(s.data(), s.len()); }

TEST(Slicing, CheckedRangesAndTheirPanics) {
    // The text is four bytes: a at 0, é across 1..3 and b at 3, so these ranges cut at character
    // boundaries.
    EXPECT_EQ(to_std(slice(str("aéb"), 1, 3)), "é");
    EXPECT_EQ(to_std(slice_from(str("aéb"), 3)), "b");
    EXPECT_EQ(to_std(slice_to(str("aéb"), 1)), "a");
    EXPECT_EQ(to_std(slice_inclusive(str("aéb"), 0, 0)), "a");
    EXPECT_PANIC((void)slice(str("aé"), 0, 2),
                 "byte index 2 is not a char boundary; it is inside 'é' (bytes 1..3) of `aé`");
    std::string long_text(300, 'x');
    EXPECT_PANIC((void)slice(S(long_text), 0, 400),
                 "byte index 400 is out of bounds of `" + std::string(256, 'x') + "`[...]");
    EXPECT_PANIC((void)slice(str("abc"), 2, 1), "begin <= end (2 <= 1) when slicing `abc`");
    // The inclusive end needs one added to become exclusive, which the largest usize cannot take.
    EXPECT_PANIC((void)slice_inclusive(str("abc"), 0, ~usize{0}), "attempted to index str up to maximum usize");
    EXPECT_EQ(to_std(get(str("aéb"), 1, 3).value()), "é");
    // `get` gives None where `slice` panics: an end inside é, a reversed range, an end past the
    // last byte.
    EXPECT_TRUE(get(str("aéb"), 0, 2).is_none());
    EXPECT_TRUE(get(str("aéb"), 2, 1).is_none());
    EXPECT_TRUE(get(str("ab"), 0, 3).is_none());
}

}  // namespace
}  // namespace quon::text
