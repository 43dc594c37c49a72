// Float parsing: syntax, the exact helpers, the tables and the driver's edge cases.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "base/fmt/fmt.hpp"
#include "base/num/dec2flt/algorithm.hpp"
#include "base/num/dec2flt/dec2flt.hpp"
#include "base/num/dec2flt/num.hpp"
#include "base/num/dec2flt/parse.hpp"
#include "base/num/dec2flt/rawfp.hpp"
#include "base/num/dec2flt/table.hpp"
#include "base/num/flt2dec/strategy/grisu.hpp"
#include "support/panic_capture.hpp"
#include "support/string_sink.hpp"

namespace quon::num::dec2flt {
namespace {

using bignum::Big32x40;
using diy_float::Fp;
using test::render;

str s(const char* t) { return str::from_c_str(t); }
// Copies the bytes by length, since a digit slice points into the parsed text and has no
// terminator of its own.
std::string text(Slice<const u8> b) { return std::string(reinterpret_cast<const char*>(b.data()), b.len()); }

// Digits 4 and up are ignored, so this suits values known to stay below 2^128.
u128 low128(const Big32x40& b) {
    u128 v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 32) | b.base[i];
    return v;
}
// Shifting the high half up by 64 counts two digits even when that half is zero, so big(5) has
// leading zero digits. The helpers tested with it must go by bit length and not by size.
Big32x40 big(u128 v) {
    Big32x40 b = Big32x40::from_u64(static_cast<u64>(v >> 64));
    b.mul_pow2(64);
    return b.add(Big32x40::from_u64(static_cast<u64>(v)));
}

// extract_sign looks at the first byte alone and does not judge the rest, so "-x" passes. It reads
// that byte without a length check, so the text must not be empty.
TEST(Dec2fltParse, ExtractSign) {
    EXPECT_EQ(extract_sign(s("+1")).sign, Sign::Positive);
    EXPECT_TRUE(extract_sign(s("+1")).rest == s("1"));
    EXPECT_EQ(extract_sign(s("-x")).sign, Sign::Negative);
    EXPECT_TRUE(extract_sign(s("-x")).rest == s("x"));
    EXPECT_TRUE(extract_sign(s("5")).rest == s("5"));
    EXPECT_PANIC((void)extract_sign(str()), "index out of bounds: the len is 0 but the index is 0");
}

TEST(Dec2fltParse, Syntax) {
    using K = ParseResult::Kind;
    struct Row {
        const char* in;
        K kind;
        const char *integral, *fractional;
        i64 exp;
    };
    // Leading zeros of an exponent don't count towards its length: 20 zeros give 0. A longer
    // exponent becomes a shortcut chosen by its sign. "+1" is invalid here because the sign of the
    // number is taken off by extract_sign, while the exponent may carry one sign of its own.
    const Row rows[] = {
        {"12.5e-3", K::Valid, "12", "5", -3},
        {"0", K::Valid, "0", "", 0},
        {"1.", K::Valid, "1", "", 0},
        {".5", K::Valid, "", "5", 0},
        {"1e5", K::Valid, "1", "", 5},
        {"1.e5", K::Valid, "1", "", 5},
        {"1E+05", K::Valid, "1", "", 5},
        {"00012.500e-000001", K::Valid, "00012", "500", -1},
        {"1e00000000000000000000", K::Valid, "1", "", 0},
        {"1e-99999999999999999", K::Valid, "1", "", -99999999999999999},
        {"1e000099999999999999999", K::Valid, "1", "", 99999999999999999},
        {"1e100000000000000000", K::ShortcutToInf, "", "", 0},
        {"1.5e-123456789012345678", K::ShortcutToZero, "", "", 0},
        {"", K::Invalid, "", "", 0},
        {".", K::Invalid, "", "", 0},
        {"e5", K::Invalid, "", "", 0},
        {".e5", K::Invalid, "", "", 0},
        {"1e", K::Invalid, "", "", 0},
        {"1e+", K::Invalid, "", "", 0},
        {"1.5x", K::Invalid, "", "", 0},
        {"1e5.0", K::Invalid, "", "", 0},
        {"1e5x", K::Invalid, "", "", 0},
        {"1x", K::Invalid, "", "", 0},
        {"1e-+5", K::Invalid, "", "", 0},
        {"+1", K::Invalid, "", "", 0},
        {" 1", K::Invalid, "", "", 0},
        {"1..2", K::Invalid, "", "", 0},
    };
    for (const Row& r : rows) {
        const ParseResult p = parse_decimal(s(r.in));
        EXPECT_EQ(p.kind, r.kind) << r.in;
        // The fields have a meaning for Valid results; the shortcut and invalid rows hold fillers.
        // A wrong kind has already been reported above.
        if (p.kind == K::Valid && r.kind == K::Valid) {
            EXPECT_EQ(text(p.decimal.integral), r.integral) << r.in;
            EXPECT_EQ(text(p.decimal.fractional), r.fractional) << r.in;
            EXPECT_EQ(p.decimal.exp, r.exp) << r.in;
        }
    }
    // 17 significant exponent digits are a number, 18 a shortcut.
    EXPECT_EQ(parse_decimal(s("1e12345678901234567")).decimal.exp, 12345678901234567);
    EXPECT_EQ(parse_decimal(s("1e123456789012345678")).kind, K::ShortcutToInf);
    const ParseResult d = parse_decimal(s("12.5e-3"));
    // The exponent is passed separately from the decimal's own exp. "12.5" has 3 digits: an
    // exponent of 5 adds 5 to the bound, while -3 adds 20, far more than its magnitude.
    EXPECT_EQ(bound_intermediate_digits(d.decimal, 5), 3u + 5u);
    EXPECT_EQ(bound_intermediate_digits(d.decimal, -3), 3u + 20u);
}

TEST(Dec2fltNum, BigIntegerHelpers) {
    const char* i = "1234567890";
    const char* f = "98765432109876543210";
    // The integral and fractional digits are read as one 30-digit integer, with the decimal point
    // left out. 10^30 is below 2^100, so the u128 reference holds it.
    const Big32x40 x = digits_to_big(Slice<const u8>(reinterpret_cast<const u8*>(i), 10),
                                     Slice<const u8>(reinterpret_cast<const u8*>(f), 20));
    u128 v = 0;
    for (const char* p = "123456789098765432109876543210"; *p; ++p) v = v * 10 + static_cast<u128>(*p - '0');
    EXPECT_EQ(low128(x), v);
    // No digits at all still gives a zero that has one digit in use, unlike from_u64(0).
    EXPECT_EQ(digits_to_big(Slice<const u8>(), Slice<const u8>()).size, 1u);

    // The limit is 63 bits and not 64: 2^62 + 5 passes, while 2^63 panics although a u64 could
    // hold it.
    EXPECT_EQ(to_u64(big((u128{1} << 62) + 5)), (u64{1} << 62) + 5);
    EXPECT_PANIC((void)to_u64(big(u128{1} << 63)), "assertion failed: x.bit_length() < 64");
    EXPECT_PANIC((void)to_u64(big(u128{1} << 64)), "assertion failed: x.bit_length() < 64");

    // The range is half-open, so bits 60 to 75 give 0xABCD. They straddle the border between
    // digits 1 and 2 at bit 64, which makes get_bits join parts of two digits.
    const Big32x40 b = big((u128{0xABCD} << 60) | 0x123);
    EXPECT_EQ(get_bits(b, 60, 76), 0xABCDu);
    EXPECT_EQ(get_bits(b, 0, 12), 0x123u);
    EXPECT_EQ(get_bits(b, 4, 4), 0u);
    EXPECT_PANIC((void)get_bits(b, 0, 65), "assertion failed: end - start <= 64");

    // Compares the bits below the given position with half of that position's unit. For position 2
    // the unit is 4 and half is 2: 0b1011 leaves 3, 0b1010 leaves 2 and 0b1001 leaves 1. At
    // position 0 nothing is left over, so the answer is Less.
    EXPECT_EQ(compare_with_half_ulp(big(0b1011), 0), Ordering::Less);
    EXPECT_EQ(compare_with_half_ulp(big(0b1011), 2), Ordering::Greater);  // 11 > 10
    EXPECT_EQ(compare_with_half_ulp(big(0b1010), 2), Ordering::Equal);
    EXPECT_EQ(compare_with_half_ulp(big(0b1001), 2), Ordering::Less);
    // For position 71 half is 2^70. The second value differs from it in bit 0 alone, so the
    // comparison must look at all lower digits before it reports Equal.
    EXPECT_EQ(compare_with_half_ulp(big(u128{1} << 70), 71), Ordering::Equal);
    EXPECT_EQ(compare_with_half_ulp(big((u128{1} << 70) | 1), 71), Ordering::Greater);
}

TEST(Dec2fltNum, BigToFp) {
    const u128 two65 = u128{1} << 65;
    EXPECT_EQ(big_to_fp(big(~u64{0})), (Fp{~u64{0}, 0}));
    // 2^65 - 1 has 65 bits. Its top 64 are all ones and the dropped bit is exactly half, so it
    // rounds up to 2^64, which no longer fits and becomes 2^63 with exponent 2.
    EXPECT_EQ(big_to_fp(big(two65 - 1)), (Fp{u64{1} << 63, 2}));
    // Values from 2^65 drop two bits. 3 is more than half of 4 and rounds up. 2 is a tie and stays
    // on the even 2^63; 6 is a tie above the odd 2^63 + 1 and goes up to 2^63 + 2.
    EXPECT_EQ(big_to_fp(big(two65 + 3)), (Fp{(u64{1} << 63) + 1, 2}));
    EXPECT_EQ(big_to_fp(big(two65 + 2)), (Fp{u64{1} << 63, 2}));
    EXPECT_EQ(big_to_fp(big(two65 + 6)), (Fp{(u64{1} << 63) + 2, 2}));
    // 5 has 3 bits, so it is shifted left by 61 to set the top bit, and the exponent becomes -61
    // to keep the value.
    EXPECT_EQ(big_to_fp(big(5)), (Fp{u64{5} << 61, -61}));
    EXPECT_PANIC((void)big_to_fp(Big32x40::from_small(0)), "big_to_fp: unexpectedly, input is zero");
}

TEST(Dec2fltAlgorithm, MakeRatio) {
    struct Row {
        i16 e, k;
        u128 x, y;  // x and y after the call, starting from 1 and 1
    };
    // The call scales x / y by 10^e / 2^k and cancels common powers of two. For e = 3, k = 5 that
    // is 1000 / 32 = 125 / 4, and for e = -3, k = -5 it is 32 / 1000 = 4 / 125.
    const Row rows[] = {
        {3, 5, 125, 4}, {5, 3, 3125 * 4, 1}, {3, -2, 125 * 32, 1}, {-3, 2, 1, 125 * 32}, {-3, -5, 4, 125}, {-5, -3, 1, 3125 * 4},
    };
    for (const Row& r : rows) {
        Big32x40 x = Big32x40::from_small(1), y = Big32x40::from_small(1);
        make_ratio(x, y, r.e, r.k);
        EXPECT_EQ(low128(x), r.x) << r.e << " " << r.k;
        EXPECT_EQ(low128(y), r.y) << r.e << " " << r.k;
    }
}

// 10^e against f * 2^be: f must be the nearest 64-bit significand, checked
// with exact big-integer arithmetic: |10^e - f * 2^be| <= 2^be / 2.
bool nearest_significand(u64 f, i32 be, i32 e) {
    // Compare 2 * 10^e * 2^-be with 2f - 1 and 2f + 1, cross-multiplied to integers.
    Big32x40 ten = Big32x40::from_small(1), lo = Big32x40::from_u64(2 * f - 1), hi = Big32x40::from_u64(f);
    // 2f + 1 takes 65 bits when the top bit of f is set, so the doubling is done in the big
    // integer.
    hi.mul_pow2(1).add_small(1);
    // 10^e is built as 5^e * 2^e. A negative e would make a fraction, so the power goes to the
    // other side of the comparison.
    if (e >= 0) ten.mul_pow5(static_cast<usize>(e)).mul_pow2(static_cast<usize>(e));
    else { lo.mul_pow5(static_cast<usize>(-e)).mul_pow2(static_cast<usize>(-e)); hi.mul_pow5(static_cast<usize>(-e)).mul_pow2(static_cast<usize>(-e)); }
    // ten * 2 vs (2f -+ 1) * 2^be
    ten.mul_pow2(1);
    // The power of two is handled the same way: a negative be moves over to ten, so both sides
    // stay whole numbers.
    if (be >= 0) { lo.mul_pow2(static_cast<usize>(be)); hi.mul_pow2(static_cast<usize>(be)); }
    else ten.mul_pow2(static_cast<usize>(-be));
    return lo <= ten && ten <= hi;
}

TEST(Dec2fltAlgorithm, PowerOfTenTable) {
    // 10^0 is stored as 2^63 * 2^-63, since the significands have their top bit set. The table
    // runs from -305 to 305, 611 entries; an exponent below it trips the assertion and one above
    // it the array bound.
    EXPECT_EQ(power_of_ten(0), (Fp{0x8000000000000000ull, -63}));
    EXPECT_EQ(power_of_ten(-305), (Fp{0xe0b62e2929aba83cull, -1077}));
    EXPECT_EQ(power_of_ten(305), (Fp{0x91d28b7416cdd27eull, 950}));
    EXPECT_PANIC((void)power_of_ten(-306), "assertion failed: e >= table::MIN_E");
    EXPECT_PANIC((void)power_of_ten(306), "index out of bounds: the len is 611 but the index is 611");
    for (i32 e = table::MIN_E; e <= table::MAX_E; ++e) {
        const Fp p = power_of_ten(static_cast<i16>(e));
        EXPECT_GE(p.f, u64{1} << 63);
        EXPECT_TRUE(nearest_significand(p.f, p.e, e)) << e;
    }
    // The cached powers of formatting, likewise (their ties round up; none occurs).
    for (const auto& c : flt2dec::strategy::grisu::CACHED_POW10) {
        EXPECT_GE(c.f, u64{1} << 63);
        EXPECT_TRUE(nearest_significand(c.f, c.e, c.k)) << c.k;
    }
}

TEST(Dec2fltRawFp, DecodingAndSmallPowers) {
    // The value is sig * 2^exp with the sign held apart: 2^52 * 2^-52 = 1.
    const IntegerDecoded one = integer_decode(1.0);
    EXPECT_EQ(one.sig, u64{1} << 52);
    EXPECT_EQ(one.exp, -52);
    EXPECT_EQ(one.sign, 1);
    // The smallest subnormal, 2^-1074, decodes as 2 * 2^-1075 and not as 1 * 2^-1074, so sig is
    // twice the stored fraction bits. The float 1e-45 below behaves alike, as 2 * 2^-150.
    EXPECT_EQ(integer_decode(-5e-324).sig, 2u);
    EXPECT_EQ(integer_decode(-5e-324).exp, -1075);
    EXPECT_EQ(integer_decode(-5e-324).sign, -1);
    EXPECT_EQ(integer_decode(0.0).sig, 0u);
    EXPECT_EQ(unpack(1.5f), (Unpacked{0xC00000, -23}));
    EXPECT_EQ(unpack(1e-45f), (Unpacked{2, -150}));
    // 2^53 + 1 lies midway between the doubles 2^53 and 2^53 + 2, and the even significand wins.
    // 16777217 is 2^24 + 1, the same tie for float.
    EXPECT_EQ(from_int<double>((u64{1} << 53) + 1), 9007199254740992.0);  // ties to even
    EXPECT_EQ(from_int<float>(16777217), 16777216.0f);
    EXPECT_EQ(to_bits(1.0), 0x3FF0000000000000u);
    EXPECT_EQ(from_bits<float>(0x3F800000u), 1.0f);
    // 10^22 and 10^10 are the largest powers of ten that double and float hold exactly. The tables
    // end there, so callers must keep the exponent within them.
    EXPECT_EQ(short_fast_pow10<double>(22), 1e22);
    EXPECT_EQ(short_fast_pow10<float>(10), 1e10f);
    EXPECT_PANIC((void)short_fast_pow10<double>(23), "index out of bounds: the len is 23 but the index is 23");
    EXPECT_PANIC((void)short_fast_pow10<float>(11), "index out of bounds: the len is 11 but the index is 11");
}

TEST(Dec2fltError, TextsAndForms) {
    EXPECT_TRUE(pfe_empty().description() == s("cannot parse float from empty string"));
    EXPECT_TRUE(pfe_invalid().description() == s("invalid float literal"));
    EXPECT_EQ(render<"{}">(pfe_invalid()), "invalid float literal");
    // The text has 21 characters, so a width of 25 adds four spaces: Display honours the width and
    // alignment.
    EXPECT_EQ(render<"[{:>25}]">(pfe_invalid()), "[    invalid float literal]");
    EXPECT_EQ(render<"{:?}">(pfe_empty()), "ParseFloatError { kind: Empty }");
    EXPECT_EQ(render<"{:?}">(pfe_invalid()), "ParseFloatError { kind: Invalid }");
    EXPECT_EQ(render<"{:#?}">(pfe_invalid()), "ParseFloatError {\n    kind: Invalid,\n}");
}

// Turns a result into text that can be compared. %a prints the exact binary value, so equal
// strings mean equal values, including the sign of zero. NaN gets its own branch because its sign
// must be read with signbit.
template <class F>
std::string parse(const char* t) {
    auto r = from_str<F>(s(t));
    if (r.is_err()) return r.error().kind == FloatErrorKind::Empty ? "Empty" : "Invalid";
    const F v = r.value();
    if (std::isnan(v)) return std::signbit(v) ? "-NaN" : "NaN";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", static_cast<double>(v));
    return buf;
}

TEST(Dec2fltFromStr, SpecialCasesAndErrors) {
    struct Row {
        const char* in;
        const char* expected;  // hexadecimal float, or the error kind
    };
    // The sign survives on zeros, infinities and NaN alike. Integers past 2^53 show ties:
    // 9007199254740993 goes down to 2^53, while 9007199254740995 goes up to 2^53 + 4, the
    // neighbour with the even significand. The rows with about 40 zeros have long texts but the
    // value 1.
    const Row rows[] = {
        {"", "Empty"},
        {"+", "Invalid"},
        {"-", "Invalid"},
        {".", "Invalid"},
        {"e", "Invalid"},
        {"1e", "Invalid"},
        {"--1", "Invalid"},
        {"1 ", "Invalid"},
        {"0x10", "Invalid"},
        {"infinit", "Invalid"},
        {"nan(1)", "Invalid"},
        {"in", "Invalid"},
        {"0", "0x0p+0"},
        {"-0", "-0x0p+0"},
        {"-0.0e-5", "-0x0p+0"},
        {"+.0", "0x0p+0"},
        {"1", "0x1p+0"},
        {"+1.5", "0x1.8p+0"},
        {"-2.5E-1", "-0x1p-2"},
        {"inf", "inf"},
        {"-Infinity", "-inf"},
        {"+INF", "inf"},
        {"nan", "NaN"},
        {"NaN", "NaN"},
        {"-nan", "-NaN"},
        // A zero mantissa stays zero whatever its exponent.
        {"0e99999999999999999999", "0x0p+0"},
        {"-0.000e99999999999999999999", "-0x0p+0"},
        {"0e999", "0x0p+0"},
        {"1e99999999999999999999", "inf"},
        {"-1e99999999999999999999", "-inf"},
        {"1e-99999999999999999999", "0x0p+0"},
        {"-1e-99999999999999999999", "-0x0p+0"},
        {"1e400", "inf"},
        {"1e-400", "0x0p+0"},
        {"1.7976931348623157e308", "0x1.fffffffffffffp+1023"},
        {"1.7976931348623158e308", "0x1.fffffffffffffp+1023"},
        // Exactly halfway above the largest value: ties to the even significand, which overflows.
        {"179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330"
         "286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069"
         "855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792",
         "inf"},
        {"1.7976931348623158079372897140530342e308", "inf"},
        {"1.7976931348623158079372897140530341e308", "0x1.fffffffffffffp+1023"},
        {"1.797693134862315807937289714053034e308", "0x1.fffffffffffffp+1023"},
        {"5e-324", "0x0.0000000000001p-1022"},
        {"2.4703282292062327e-324", "0x0p+0"},  // below half the smallest subnormal
        {"2.4703282292062328e-324", "0x0.0000000000001p-1022"},
        {"2.2250738585072011e-308", "0x0.fffffffffffffp-1022"},
        {"2.2250738585072012e-308", "0x1p-1022"},
        {"1e23", "0x1.52d02c7e14af6p+76"},
        {"9007199254740993", "0x1p+53"},
        {"9007199254740995", "0x1.0000000000002p+53"},
        {"0.1", "0x1.999999999999ap-4"},
        {"123456789012345678901234567890", "0x1.8ee90ff6c373ep+96"},
        {"000000000000000000000000000000000000000000001", "0x1p+0"},
        {"1.000000000000000000000000000000000000000000", "0x1p+0"},
        {"0.000000000000000000000000000000000000000001e42", "0x1p+0"},
        {"100000000000000000000000000000000000000000e-41", "0x1p+0"},
    };
    for (const Row& r : rows) EXPECT_EQ(parse<double>(r.in), r.expected) << r.in;

    // The text must be rounded straight to float. 3.4028235677973366e38 lies just below the
    // overflow midpoint but would round onto it as a double, and a second rounding would then give
    // inf. 7e-46 and 7.1e-46 lie on either side of half the smallest subnormal.
    const Row f32[] = {
        {"3.4028235e38", "0x1.fffffep+127"},
        {"3.4028235677973366e38", "0x1.fffffep+127"},
        {"340282356779733661637539395458142568448", "inf"},  // halfway: ties to even, which overflows
        {"3.4028236e38", "inf"},
        {"1e-45", "0x1p-149"},
        {"7e-46", "0x0p+0"},
        {"7.1e-46", "0x1p-149"},
        {"16777217", "0x1p+24"},
        {"0.1", "0x1.99999ap-4"},
        {"1e39", "inf"},
        {"-nan", "-NaN"},
        {"", "Empty"},
    };
    for (const Row& r : f32) EXPECT_EQ(parse<float>(r.in), r.expected) << r.in;
}

// Every value read back from its shortest and its exact renderings.
TEST(Dec2fltFromStr, RoundTripsThroughFormatting) {
    // Covers both ends of the normal range, the smallest subnormal and values with no exact binary
    // form, where one digit too few in the output would read back as a neighbour.
    const double values[] = {0.1, 1.0 / 3, 5e-324, DBL_MIN, DBL_MAX, 123456.789, 1e-300, 3.0e300, 2.5};
    for (double v : values) {
        // The {:?} text is made from -v so that a minus sign is parsed as well, which is why the
        // comparison below takes fabs.
        for (const std::string& t : {render<"{}">(v), render<"{:e}">(v), render<"{:?}">(-v), render<"{:.40e}">(v)}) {
            auto r = from_str<double>(str::from_utf8_unchecked(t.data(), t.size()));
            // ASSERT ends the test here, so value() is not called on an error.
            ASSERT_TRUE(r.is_ok()) << t;
            EXPECT_EQ(std::fabs(r.value()), v) << t;
        }
    }
}

}  // namespace
}  // namespace quon::num::dec2flt
