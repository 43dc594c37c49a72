// `num::from_str<T>`: one entry for every integer and float type, checked
// against the radix parser and the float parser it stands for, and against
// the same texts given as standard strings.
#include <cstdlib>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/num/from_str.hpp"

namespace quon {
namespace {

// Runs one list of texts through num::from_str for ten integer types and compares each outcome
// with from_str_radix in base 10, then holds the float results against strtod and strtof. The list
// sits on and just past the limits of the integer widths, so one text can succeed for one type and
// fail for another: "256" is too large for u8 but fits u16. Signs without digits, spaces,
// separators, prefixes and a non-ASCII digit cover malformed input.
const char* const INT_TEXTS[] = {
    "", "0", "+0", "-0", "7", "+7", "-7", "127", "128", "-128", "-129", "255", "256", "0255", "32767", "32768",
    "-32769", "65535", "65536", "2147483647", "2147483648", "-2147483649", "4294967295", "4294967296",
    "9223372036854775807", "9223372036854775808", "-9223372036854775809", "18446744073709551615",
    "18446744073709551616", "170141183460469231731687303715884105727", "340282366920938463463374607431768211455",
    "340282366920938463463374607431768211456", "+", "-", "1a", "a1", " 1", "1 ", "1_0", "0x10", "\u0661",
};

// An empty fixture; it exists only to carry the type parameter.
template <class T>
class FromStrInt : public ::testing::Test {};
using IntTypes = ::testing::Types<u8, u16, u32, u64, u128, i8, i16, i32, i64, i128>;
TYPED_TEST_SUITE(FromStrInt, IntTypes);

TYPED_TEST(FromStrInt, SameAsRadixTen) {
    using T = TypeParam;
    for (const char* t : INT_TEXTS) {
        const str s = str::from_c_str(t);
        const Result<T, num::ParseIntError> got = num::from_str<T>(s);
        const Result<T, num::ParseIntError> want = num::from_str_radix<T>(s, 10);
        // Stops the test on a mismatch, because the branch below reads value() or error() from
        // both results and relies on them being on the same side.
        ASSERT_EQ(got.is_ok(), want.is_ok()) << t;
        if (got.is_ok())
            EXPECT_TRUE(got.value() == want.value()) << t;
        else
            EXPECT_EQ(got.error().kind(), want.error().kind()) << t;
        // A standard text gives the same answer.
        const Result<T, num::ParseIntError> from_std = num::from_str<T>(std::string(t));
        ASSERT_EQ(from_std.is_ok(), got.is_ok()) << t;
        if (got.is_ok()) {
            EXPECT_TRUE(from_std.value() == got.value()) << t;
        }
    }
}

// Out-of-range magnitudes are not errors: 1e309 parses as infinity, and 2e-324, under half the
// smallest subnormal, parses as zero.
TEST(FromStr, FloatsAgainstTheCLibrary) {
    const char* const texts[] = {"0", "-0", "2.5", "1e308", "1e309", "4.9e-324", "2e-324", "0.1", "-17.25e-3",
                                 "123456789012345678901234567890", ".5", "5.", "inf", "-Infinity", "NaN"};
    for (const char* t : texts) {
        const Result<double, num::ParseFloatError> d = num::from_str<double>(str::from_c_str(t));
        ASSERT_TRUE(d.is_ok()) << t;
        const double want = std::strtod(t, nullptr);
        // Only NaN differs from itself, so NaN is checked by that property instead of by equality.
        if (want != want)
            EXPECT_NE(d.value(), d.value()) << t;
        else
            EXPECT_EQ(d.value(), want) << t;
        const Result<float, num::ParseFloatError> f = num::from_str<float>(std::string_view(t));
        ASSERT_TRUE(f.is_ok()) << t;
        // The reference is parsed straight to float, since going through double could round twice.
        const float want_f = std::strtof(t, nullptr);
        if (want_f == want_f) {
            EXPECT_EQ(f.value(), want_f) << t;
        }
    }
}

TEST(FromStr, ErrorsAndOldNames) {
    static_assert(std::is_same_v<num::ParseFloatError, num::dec2flt::ParseFloatError>);
    EXPECT_EQ(num::from_str<double>("").error(), num::ParseFloatError{num::FloatErrorKind::Empty});
    // An exponent mark needs digits after it.
    EXPECT_EQ(num::from_str<double>("1e").error(), num::ParseFloatError{num::FloatErrorKind::Invalid});
    EXPECT_EQ(num::dec2flt::from_str<double>("0.5").value(), 0.5);
    // Bytes that are not UTF-8 hold no number.
    EXPECT_EQ(num::from_str<int>(std::string("1\xFF")).error().kind(), num::IntErrorKind::InvalidDigit);
    EXPECT_EQ(num::from_str<double>(std::string("1\xFF")).error().kind, num::FloatErrorKind::Invalid);
    EXPECT_EQ(num::from_str<u8>(std::string()).error().kind(), num::IntErrorKind::Empty);
    // A default string_view has a null data pointer and length 0, and must be reported as empty
    // text.
    EXPECT_EQ(num::from_str<float>(std::string_view()).error().kind, num::FloatErrorKind::Empty);
}

}  // namespace
}  // namespace quon
