// The panics of slicing a text at a bad byte range.
#include <gtest/gtest.h>

#include <string>

#include "base/str/slice_error.hpp"
#include "support/panic_capture.hpp"

namespace quon::text {
namespace {

TEST(SliceError, OutOfBoundsShowsAtMost256BytesOfText) {
    const std::string long_text(300, 'x');
    const str s = str::from_utf8_unchecked(long_text.data(), long_text.size());
    EXPECT_PANIC(check_slice(s, 0, 400),
                 "byte index 400 is out of bounds of `" + std::string(256, 'x') + "`[...]");
    EXPECT_PANIC(check_slice(s, 301, 302), "byte index 301 is out of bounds of `" + std::string(256, 'x') + "`[...]");
    EXPECT_PANIC(check_slice("abc", 1, 4), "byte index 4 is out of bounds of `abc`");
    // The cut falls back to a character boundary: 255 'x' and then 'é' across 255..257.
    const std::string accented = std::string(255, 'x') + "\u00E9" + std::string(50, 'y');
    const str t = str::from_utf8_unchecked(accented.data(), accented.size());
    EXPECT_PANIC(check_slice(t, 0, 999), "byte index 999 is out of bounds of `" + std::string(255, 'x') + "`[...]");
}

TEST(SliceError, ReversedRange) {
    EXPECT_PANIC(check_slice("hello", 3, 2), "begin <= end (3 <= 2) when slicing `hello`");
}

TEST(SliceError, InsideACharacter) {
    EXPECT_PANIC(check_slice("a\u00E9", 0, 2),
                 "byte index 2 is not a char boundary; it is inside '\u00E9' (bytes 1..3) of `a\u00E9`");
    EXPECT_PANIC(check_slice("\U0001F600!", 3, 5),
                 "byte index 3 is not a char boundary; it is inside '\U0001F600' (bytes 0..4) of `\U0001F600!`");
    // The character is shown in its Debug form, escaped where it does not print.
    EXPECT_PANIC(check_slice("e\u0301", 0, 2),
                 "byte index 2 is not a char boundary; it is inside '\\u{301}' (bytes 1..3) of `e\u0301`");
    // The begin is reported when both ends are bad.
    EXPECT_PANIC(check_slice("\u20AC\u20AC", 1, 4),
                 "byte index 1 is not a char boundary; it is inside '\u20AC' (bytes 0..3) of `\u20AC\u20AC`");
}

TEST(SliceError, ValidRangesPassAndTheOverflowPanic) {
    EXPECT_PANIC(check_slice("a\u00E9", 0, 3), "<no panic>");
    EXPECT_PANIC(check_slice("a\u00E9", 1, 1), "<no panic>");
    EXPECT_PANIC(check_slice("", 0, 0), "<no panic>");
    EXPECT_PANIC(str_index_overflow_fail(), "attempted to index str up to maximum usize");
}

}  // namespace
}  // namespace quon::text
