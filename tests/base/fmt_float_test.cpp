// Float formatting through the engine: every entry point, flag and precision.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/fmt/fmt.hpp"
#include "support/long_tests.hpp"
#include "support/string_sink.hpp"

namespace quon::fmt {
namespace {

using test::render;

// Renders floats and doubles through format templates and compares the exact text, covering
// shortest digits, fixed precision, exponential form, signs, padding and extreme magnitudes.
// Besides the written-out expectations, expect_renderers_agree formats a value without a width and
// again with width 1, and requires the same text once padding is stripped, so one rendering path
// checks the other. It runs on chosen values and then on generated ones from a fixed seed, which
// makes a failure repeatable.
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(FloatFmt, DisplayAndDebugShortest) {
    EXPECT_EQ(render<"{}">(1.0), "1");
    // Debug keeps `.0` on a whole number, while Display drops it.
    EXPECT_EQ(render<"{:?}">(1.0), "1.0");
    // The sum is not the double nearest to 0.3, so it takes 17 digits to tell the two apart.
    EXPECT_EQ(render<"{}">(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(render<"{}">(1e21), "1000000000000000000000");
    EXPECT_EQ(render<"{:?}">(1e21), "1000000000000000000000.0");
    EXPECT_EQ(render<"{}">(1e-7), "0.0000001");
    // The value has to stay a float: the shortest digits depend on the type's precision, and the
    // same value as a double would need many more.
    EXPECT_EQ(render<"{}">(1.1f), "1.1");
    EXPECT_EQ(render<"{:?}">(0.3f), "0.3");
    EXPECT_EQ(render<"{}">(123.456), "123.456");
    EXPECT_EQ(render<"{:?}">(-2.5e-3), "-0.0025");
    EXPECT_EQ(render<"{}">(16777216.0f), "16777216");
    // Places after the shortest digits are filled with zeros: eight digits, then 31 zeros.
    EXPECT_EQ(render<"{}">(FLT_MAX), "340282350000000000000000000000000000000");
    // Two shortest candidates exactly equally near (the value ends in ...2.25):
    // the tie goes to the upper one.
    EXPECT_EQ(render<"{}">(1316436775194682.25), "1316436775194682.3");
    EXPECT_EQ(render<"{}">(1621985.25f), "1621985.3");
}

TEST(FloatFmt, SignsOfZeroNanAndInfinity) {
    // Display drops the sign of negative zero and Debug keeps it; the exponential forms below
    // follow Display.
    EXPECT_EQ(render<"{}">(-0.0), "0");
    EXPECT_EQ(render<"{:?}">(-0.0), "-0.0");
    EXPECT_EQ(render<"{:+}">(-0.0), "+0");
    EXPECT_EQ(render<"{:+?}">(-0.0), "-0.0");
    EXPECT_EQ(render<"{:+}">(0.0), "+0");
    EXPECT_EQ(render<"{:+?}">(0.0), "+0.0");
    // This value is not zero but only rounds to it, so the minus stays.
    EXPECT_EQ(render<"{:.1}">(-0.001), "-0.0");
    EXPECT_EQ(render<"{:+.1}">(0.001), "+0.0");
    EXPECT_EQ(render<"{:.0}">(-0.4), "-0");
    EXPECT_EQ(render<"{:e}">(-0.0), "0e0");
    EXPECT_EQ(render<"{:.2e}">(-0.0), "0.00e0");
    // Both signs of NaN are tried because the sign bit must not show, and `+` must not add a sign
    // either.
    for (double nan : {NaN, -NaN}) {
        EXPECT_EQ(render<"{}|{:?}|{:e}|{:E}|{:+}|{:+?}|{:.3}|{:+.3e}">(nan, nan, nan, nan, nan, nan, nan, nan),
                  "NaN|NaN|NaN|NaN|NaN|NaN|NaN|NaN");
    }
    EXPECT_EQ(render<"{}|{:?}|{:e}|{:.2}">(INF, INF, INF, INF), "inf|inf|inf|inf");
    EXPECT_EQ(render<"{}|{:?}|{:E}|{:.2e}">(-INF, -INF, -INF, -INF), "-inf|-inf|-inf|-inf");
    EXPECT_EQ(render<"{:+}|{:+?}|{:+e}">(INF, INF, INF), "+inf|+inf|+inf");
    EXPECT_EQ(render<"{:?}">(-std::numeric_limits<float>::infinity()), "-inf");
}

TEST(FloatFmt, FixedPrecisionRoundsHalfToEven) {
    // Exact halfway cases: ties go to the even digit, except that a tie with
    // no digit to keep (0.5 at precision 0) rounds up.
    EXPECT_EQ(render<"{:.0}">(0.5), "1");
    EXPECT_EQ(render<"{:.0}">(1.5), "2");
    EXPECT_EQ(render<"{:.0}">(2.5), "2");
    EXPECT_EQ(render<"{:.0}">(-0.5), "-1");
    EXPECT_EQ(render<"{:.0}">(0.5f), "1");
    // 0.125 and 0.375 are exact in binary, so both are true ties: the first keeps the even 2, the
    // second moves up to the even 8.
    EXPECT_EQ(render<"{:.2}">(0.125), "0.12");
    EXPECT_EQ(render<"{:.2}">(0.375), "0.38");
    EXPECT_EQ(render<"{:.2}">(1.005), "1.00");  // 1.00499999999999989...
    EXPECT_EQ(render<"{:.1}">(0.25), "0.2");
    EXPECT_EQ(render<"{:.1}">(0.35), "0.3");  // 0.34999999999999997...
    // This is the largest double below 0.5, so it must round down and not be taken for the tie
    // above.
    EXPECT_EQ(render<"{:.0}">(0.49999999999999994), "0");
    EXPECT_EQ(render<"{:.0}">(9.5), "10");
    EXPECT_EQ(render<"{:.3}">(1.0), "1.000");
    EXPECT_EQ(render<"{:.2?}">(1.0), "1.00");
    // An explicit precision replaces Debug's usual `.0`.
    EXPECT_EQ(render<"{:.0?}">(1.0), "1");
    EXPECT_EQ(render<"{:.5}">(0.0), "0.00000");
    EXPECT_EQ(render<"{:.1}">(1e-10), "0.0");
    // The carry runs through all the nines and makes the integral part one digit longer.
    EXPECT_EQ(render<"{:.3}">(999.9996), "1000.000");
    // Twenty places show the value actually stored, which lies slightly above 0.1.
    EXPECT_EQ(render<"{:.20}">(0.1), "0.10000000000000000555");
    EXPECT_EQ(render<"{:.30}">(1e-20), "0.000000000000000000010000000000");
    EXPECT_EQ(render<"{:.2}">(1e15), "1000000000000000.00");
}

TEST(FloatFmt, Exponential) {
    EXPECT_EQ(render<"{:e}">(1234.5), "1.2345e3");
    EXPECT_EQ(render<"{:E}">(1234.5), "1.2345E3");
    EXPECT_EQ(render<"{:e}">(0.00123), "1.23e-3");
    EXPECT_EQ(render<"{:E}">(0.00123), "1.23E-3");
    EXPECT_EQ(render<"{:e}">(1.0), "1e0");
    EXPECT_EQ(render<"{:e}">(0.0), "0e0");
    EXPECT_EQ(render<"{:E}">(0.0), "0E0");
    EXPECT_EQ(render<"{:.2e}">(0.0), "0.00e0");
    EXPECT_EQ(render<"{:.0e}">(0.0), "0e0");
    EXPECT_EQ(render<"{:.0e}">(1.5), "2e0");
    EXPECT_EQ(render<"{:.0e}">(2.5), "2e0");
    EXPECT_EQ(render<"{:.3e}">(1.0), "1.000e0");
    // 9.96 rounds to 10.0, so the leading part returns to 1.0 and the exponent goes up by one.
    EXPECT_EQ(render<"{:.1e}">(9.96), "1.0e1");
    EXPECT_EQ(render<"{:+e}">(5.0), "+5e0");
    EXPECT_EQ(render<"{:e}">(-5e-324), "-5e-324");
    EXPECT_EQ(render<"{:e}">(DBL_MAX), "1.7976931348623157e308");
    EXPECT_EQ(render<"{:e}">(FLT_MAX), "3.4028235e38");
    EXPECT_EQ(render<"{:.3e}">(123456.0f), "1.235e5");
}

TEST(FloatFmt, WidthFillAlignmentAndZeroPadding) {
    // `-1.50` has five characters, so three zeros go in after the sign to reach 8.
    EXPECT_EQ(render<"{:08.2}">(-1.5), "-0001.50");
    // Five spaces are left over: two go before the number and three after.
    EXPECT_EQ(render<"{:^8}">(1.5), "  1.5   ");
    EXPECT_EQ(render<"{:*<7}|">(2.0), "2******|");
    EXPECT_EQ(render<"{:>7?}">(2.0), "    2.0");
    EXPECT_EQ(render<"{:7}">(2.0), "      2");
    EXPECT_EQ(render<"{:+08}">(3.25), "+0003.25");
    // `-1.2345e3` has nine characters, so width 10 adds one zero, width 12 adds three and width 9
    // none.
    EXPECT_EQ(render<"{:010e}">(-1234.5), "-01.2345e3");
    EXPECT_EQ(render<"{:012e}">(-1234.5), "-0001.2345e3");
    EXPECT_EQ(render<"{:09e}">(-1234.5), "-1.2345e3");
    EXPECT_EQ(render<"{:<6}|">(INF), "inf   |");
    EXPECT_EQ(render<"{:06}">(-INF), "-00inf");
    // Settings apply to one argument only.
    EXPECT_EQ(render<"{:08.2}{}">(1.0, 2.0), "00001.002");
}

TEST(FloatFmt, ExtremeValues) {
    std::string max = render<"{}">(DBL_MAX);
    // The 309 integral digits are the 17 shortest ones followed by 292 zeros.
    EXPECT_EQ(max.size(), 309u);
    EXPECT_EQ(max.substr(0, 17), "17976931348623157");
    EXPECT_EQ(max.substr(17), std::string(292, '0'));
    // The 5 stands in decimal place 324, after 323 zeros.
    EXPECT_EQ(render<"{}">(5e-324), "0." + std::string(323, '0') + "5");
    EXPECT_EQ(render<"{:?}">(-5e-324), "-0." + std::string(323, '0') + "5");
    // All 309 integral digits of the largest f64 with precision 0.
    std::string exact = render<"{:.0}">(DBL_MAX);
    // A given precision asks for exact digits, so the full stored value appears here where the
    // shortest form had zeros after the 17th digit.
    EXPECT_EQ(exact,
              "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955863276687"
              "81715404589535143824642343213268894641827684675467035375169860499105765512820762454900903893289440"
              "75868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404"
              "026184124858368");
    EXPECT_EQ(render<"{:.1}">(FLT_MAX), "340282346638528859811704183484516925440.0");
    EXPECT_EQ(render<"{:.3e}">(5e-324), "4.941e-324");
    EXPECT_EQ(render<"{:.40e}">(5e-324), "4.9406564584124654417656879286822137236506e-324");
    std::string tiny = render<"{:.1074}">(5e-324);
    // `0.` and 1074 places; the smallest subnormal is 2 to the power -1074, so its decimal
    // expansion ends exactly there.
    EXPECT_EQ(tiny.size(), 1076u);
    EXPECT_EQ(tiny.substr(0, 330), "0." + std::string(323, '0') + "49406");
    // One digit, the point, 2000 places and `e0` make 2004.
    EXPECT_EQ(render<"{:.2000e}">(1.0).size(), 2004u);
}

// Without a width, shortest floats take a direct renderer; any width sends
// them through the parts and the padding code. Width 1 never pads a float,
// so both must give the same text for every value, sign flag and form.
std::string without_padding(std::string s) {
    // Strips spaces at both ends. Empty or all-space text returns early, because npos must not be
    // passed to substr as a start.
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

template <class F>
void expect_renderers_agree(F v) {
    // Text is compared and not the number, so NaN, which never equals itself, can go through the
    // same check.
    EXPECT_EQ(render<"{}">(v), without_padding(render<"{:1}">(v))) << v;
    EXPECT_EQ(render<"{:+}">(v), without_padding(render<"{:+1}">(v))) << v;
    EXPECT_EQ(render<"{:?}">(v), without_padding(render<"{:1?}">(v))) << v;
    EXPECT_EQ(render<"{:+?}">(v), without_padding(render<"{:+1?}">(v))) << v;
    EXPECT_EQ(render<"{:e}">(v), without_padding(render<"{:1e}">(v))) << v;
    EXPECT_EQ(render<"{:+e}">(v), without_padding(render<"{:+1e}">(v))) << v;
    EXPECT_EQ(render<"{:E}">(v), without_padding(render<"{:1E}">(v))) << v;
    EXPECT_EQ(render<"{:+E}">(v), without_padding(render<"{:+1E}">(v))) << v;
}

TEST(FloatFmt, DirectAndPaddedRenderersAgree) {
    for (double v : {0.0, -0.0, INF, -INF, NaN, 1.0, -1.0, 0.1, 1e21, 1e22, 1e-7, 5e-324, DBL_MIN, DBL_MAX, -DBL_MAX})
        expect_renderers_agree(v);
    for (float v : {0.0f, -0.0f, 1.5f, FLT_MIN, FLT_MAX, FLT_TRUE_MIN, 1e-45f, 16777216.0f})
        expect_renderers_agree(v);
    std::mt19937_64 rng(11);
    const unsigned long long n = test::cases(20000, 2000000);
    for (unsigned long long i = 0; i < n; ++i) {
        const unsigned long long bits = rng();
        // Every bit pattern (NaN, infinity, zero and subnormals included),
        // values with few integral or fractional digits, and prices.
        switch (i % 4) {
            case 0:
                // All 64 bits are used as they come, so the exponent is spread evenly and values
                // near 1 are rare; the next cases supply those.
                expect_renderers_agree(__builtin_bit_cast(double, bits));
                break;
            case 1:
                expect_renderers_agree(__builtin_bit_cast(float, static_cast<unsigned>(bits)));
                break;
            case 2: {
                // The stored exponent is the real one plus 1023, and the remainder runs from 0 to
                // 80, so this picks powers from 2^-40 to 2^40.
                const unsigned long long exponent = 1023 - 40 + (bits >> 56) % 81;
                // The mask keeps the sign and the 52 fraction bits and clears the exponent field,
                // which the chosen exponent then fills.
                expect_renderers_agree(__builtin_bit_cast(double, (bits & 0x800FFFFFFFFFFFFFull) | (exponent << 52)));
                break;
            }
            default:
                // The remainder is taken before the cast to signed, so the amounts run from
                // -10000000.00 to 9999999.99.
                expect_renderers_agree(static_cast<double>(static_cast<long long>(bits % 2000000000) - 1000000000) /
                                       100.0);
                expect_renderers_agree(static_cast<float>(bits % 100000) / 100.0f);
        }
        // EXPECT macros let the test go on, so this stops at the first bad value instead of
        // reporting the same fault for thousands more.
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace quon::fmt
