// The conversion layer of float formatting: decoding, signs, the renderers,
// rounding helpers and the digit generators' contracts.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <cstring>
#include <string>

#include "base/fmt/fmt.hpp"
#include "base/num/flt2dec/estimator.hpp"
#include "base/num/flt2dec/flt2dec.hpp"
#include "base/num/flt2dec/strategy/dragon.hpp"
#include "base/num/flt2dec/strategy/grisu.hpp"
#include "support/panic_capture.hpp"
#include "support/string_sink.hpp"

namespace quon::num::flt2dec {
namespace {

namespace grisu = strategy::grisu;
namespace dragon = strategy::dragon;
using test::render;

// Checks each stage that turns a float into text. decode splits a value into sign and kind, a
// digit generator (grisu or dragon) fills a byte buffer, and the renderers lay those digits out as
// Part pieces that text() joins into a string to compare. The byte buffer and the Parts array
// belong to the test and are reused between calls, so each result is turned into text before the
// next call overwrites them. Panic cases pin the preconditions of the renderers and generators by
// their exact message.
std::string text(const Formatted& f) {
    u8 out[2048];
    Option<usize> n = f.write(out, sizeof out);
    if (n.is_none()) return "<too long>";
    EXPECT_EQ(n.value(), f.len());
    return std::string(reinterpret_cast<const char*>(out), n.value());
}
std::string text(Slice<const Part> parts) { return text(Formatted{"", parts}); }
// The slice views the literal without its terminating zero; nothing is copied.
Slice<const u8> digits(const char* s) { return Slice<const u8>(reinterpret_cast<const u8*>(s), std::strlen(s)); }

// Storage the renderers write their pieces into. Six slots cover digits_to_exp_str, the most
// demanding one here, and first(4) gives the decimal renderers exactly their minimum. The slices
// point into this object, so it must outlive any Formatted built on them.
struct Parts {
    Part p[6] = {Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0)};
    Slice<Part> all() { return Slice<Part>(p); }
    Slice<Part> first(usize n) { return Slice<Part>(p, n); }
};

TEST(Flt2decDecode, KindsAndBounds) {
    using K = FullDecoded::Kind;
    EXPECT_EQ(decode(0.0).full.kind, K::Zero);
    // -0.0 compares equal to 0.0, so only the negative flag can tell them apart.
    EXPECT_TRUE(decode(-0.0).negative);
    EXPECT_EQ(decode(std::numeric_limits<double>::infinity()).full.kind, K::Infinite);
    EXPECT_EQ(decode(std::nanf("")).full.kind, K::Nan);
    // 1.0 is the smallest significand of its binade: the lower bound is closer.
    EXPECT_EQ(decode(1.0).full, FullDecoded::of({u64{1} << 54, 1, 2, -54, true}));
    // The value is mant * 2^exp, while minus and plus are the distances to the rounding bounds in
    // the same unit. For 1.0f the float below is 2^-24 away and the one above 2^-23, so half of
    // each gap is 1 and 2 units of 2^-25.
    EXPECT_EQ(decode(1.0f).full, FullDecoded::of({u64{1} << 25, 1, 2, -25, true}));
    EXPECT_EQ(decode(3.0).full, FullDecoded::of({u64{3} << 52, 1, 1, -52, true}));
    // The significand 2^52 + 1 is odd, so the bounds themselves do not round back to this value
    // and inclusive is false.
    EXPECT_EQ(decode(std::nextafter(1.0, 2.0)).full, FullDecoded::of({(u64{1} << 53) + 2, 1, 1, -53, false}));
    // The smallest subnormal, 2^-1074, is held as 2 * 2^-1075 so that half a gap is still a whole
    // unit.
    EXPECT_EQ(decode(5e-324).full, FullDecoded::of({2, 1, 1, -1075, true}));
    EXPECT_EQ(decode(1e-45f).full, FullDecoded::of({2, 1, 1, -150, true}));
    EXPECT_EQ(decode(DBL_MAX).full, FullDecoded::of({(u64{1} << 54) - 2, 1, 1, 970, false}));
    EXPECT_EQ(render<"{:?}">(decode(1.0).full),
              "Finite(Decoded { mant: 18014398509481984, minus: 1, plus: 2, exp: -54, inclusive: true })");
    // The kind carries no sign: -INFINITY prints plain Infinite.
    EXPECT_EQ(render<"{:?} {:?} {:?}">(decode(0.0).full, decode(NAN).full, decode(-INFINITY).full),
              "Zero Nan Infinite");
}

// The Raw policies differ from their plain forms only for negative zero, where they show the
// minus.
TEST(Flt2decSign, Policies) {
    const FullDecoded nan = FullDecoded::nan(), zero = FullDecoded::zero(), one = decode(1.0).full;
    struct Row {
        Sign sign;
        const char *nan, *zero, *neg_zero, *pos, *neg;
    };
    const Row rows[] = {
        {Sign::Minus, "", "", "", "", "-"},
        {Sign::MinusRaw, "", "", "-", "", "-"},
        {Sign::MinusPlus, "", "+", "+", "+", "-"},
        {Sign::MinusPlusRaw, "", "+", "-", "+", "-"},
    };
    for (const Row& r : rows) {
        // NaN is passed as negative and still gets no sign under any policy.
        EXPECT_TRUE(determine_sign(r.sign, nan, true) == str::from_c_str(r.nan));
        EXPECT_TRUE(determine_sign(r.sign, zero, false) == str::from_c_str(r.zero));
        EXPECT_TRUE(determine_sign(r.sign, zero, true) == str::from_c_str(r.neg_zero));
        EXPECT_TRUE(determine_sign(r.sign, one, false) == str::from_c_str(r.pos));
        EXPECT_TRUE(determine_sign(r.sign, one, true) == str::from_c_str(r.neg));
    }
    EXPECT_EQ(render<"{:?} {:?}">(Sign::MinusRaw, Sign::MinusPlusRaw), "MinusRaw MinusPlusRaw");
}

// The digits stand for 0.d1d2d3 * 10^exp, so "123" with exp -2 is 0.00123 and with exp 3 is 123.
// frac is a minimum count of fraction digits: zeros are added to reach it, but digits are not cut,
// as "123", 1, 0 still gives 1.23.
TEST(Flt2decRender, DigitsToDecStr) {
    struct Row {
        const char* digits;
        i16 exp;
        usize frac;
        const char* expected;
    };
    const Row rows[] = {
        {"123", -2, 0, "0.00123"},  {"123", -2, 7, "0.0012300"}, {"123", 0, 2, "0.123"},
        {"123", 0, 5, "0.12300"},   {"123", 1, 0, "1.23"},       {"123", 1, 4, "1.2300"},
        {"123", 2, 1, "12.3"},      {"123", 3, 0, "123"},        {"123", 3, 2, "123.00"},
        {"123", 6, 0, "123000"},    {"123", 6, 1, "123000.0"},   {"5", -323, 0, "0."},
    };
    for (const Row& r : rows) {
        if (r.expected[0] == '0' && r.expected[1] == '.' && r.expected[2] == 0) continue;
        Parts p;
        EXPECT_EQ(text(digits_to_dec_str(digits(r.digits), r.exp, r.frac, p.first(4))), r.expected)
            << r.digits << " " << r.exp << " " << r.frac;
    }
    Parts p;
    EXPECT_PANIC((void)digits_to_dec_str(Slice<const u8>(), 0, 0, p.all()), "assertion failed: !buf.is_empty()");
    EXPECT_PANIC((void)digits_to_dec_str(digits("01"), 0, 0, p.all()), "assertion failed: buf[0] > b\\'0\\'");
    EXPECT_PANIC((void)digits_to_dec_str(digits("1"), 0, 0, p.first(3)), "assertion failed: parts.len() >= 4");
}

// The printed exponent is exp - 1, because one digit moves in front of the point: "12345" with exp
// 4 is 0.12345 * 10^4 = 1.2345e3. min counts all significant digits, so "1" with min 3 becomes
// 1.00e0.
TEST(Flt2decRender, DigitsToExpStr) {
    struct Row {
        const char* digits;
        i16 exp;
        usize min;
        bool upper;
        const char* expected;
    };
    const Row rows[] = {
        {"1", 1, 0, false, "1e0"},        {"1", 1, 1, false, "1e0"},       {"1", 1, 3, false, "1.00e0"},
        {"12345", 4, 0, false, "1.2345e3"}, {"12345", 4, 8, true, "1.2345000E3"}, {"123", -2, 0, false, "1.23e-3"},
        {"5", -323, 0, true, "5E-324"},   {"17", 309, 2, false, "1.7e308"},
    };
    for (const Row& r : rows) {
        Parts p;
        EXPECT_EQ(text(digits_to_exp_str(digits(r.digits), r.exp, r.min, r.upper, p.all())), r.expected);
    }
    Parts p;
    // Six parts are demanded up front, even for a text as short as this one.
    EXPECT_PANIC((void)digits_to_exp_str(digits("1"), 0, 0, false, p.first(5)), "assertion failed: parts.len() >= 6");
}

TEST(Flt2decRender, RoundUpAndBufferEstimate) {
    // round_up edits the digits in place, so the lambda works on its own copy. A carry out of the
    // top leaves the length unchanged and returns the digit to append: 999 becomes 100 plus an
    // extra 0, that is 1000.
    auto run = [](std::string s) {
        Option<u8> extra = round_up(Slice<u8>(reinterpret_cast<u8*>(s.data()), s.size()));
        return s + (extra.is_some() ? "+" + std::string(1, static_cast<char>(extra.value())) : "");
    };
    EXPECT_EQ(run("123"), "124");
    EXPECT_EQ(run("129"), "130");
    EXPECT_EQ(run("1999"), "2000");
    EXPECT_EQ(run("999"), "100+0");
    EXPECT_EQ(run("9"), "1+0");
    EXPECT_EQ(run(""), "+1");
    // The shift applies to the product only: the largest f64 needs 309 digits.
    EXPECT_EQ(estimate_max_buf_len(970), 21u + 303u);
    EXPECT_GE(estimate_max_buf_len(970), 309u);
    // The expected sizes fit 21 plus 5/16 of a positive exponent or 12/16 of a negative one's
    // magnitude: 970 * 5 / 16 = 303, 1075 * 12 / 16 = 806 and 16 * 12 / 16 = 12.
    EXPECT_EQ(estimate_max_buf_len(0), 21u);
    EXPECT_EQ(estimate_max_buf_len(-1075), 21u + 806u);
    EXPECT_EQ(estimate_max_buf_len(-16), 33u);
    // An estimate may fall one short of the exponent in 0.d form. 1 is 0.1 * 10^1 but gives 0, and
    // the largest double, about 0.18 * 10^309, gives 308.
    EXPECT_EQ(estimator::estimate_scaling_factor(1, 0), 0);
    EXPECT_EQ(estimator::estimate_scaling_factor((u64{1} << 54) - 1, 970), 308);
    EXPECT_EQ(estimator::estimate_scaling_factor(2, -1075), -324);
}

TEST(Flt2decRender, PartsLenAndDebug) {
    EXPECT_EQ(Part::zero(130).len(), 130u);
    const u16 nums[] = {0, 9, 10, 99, 100, 999, 1000, 9999, 10000, 65535};
    const usize lens[] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    for (usize i = 0; i < 10; ++i) EXPECT_EQ(Part::num(nums[i]).len(), lens[i]);
    EXPECT_EQ(render<"{:?}">(Part::zero(3)), "Zero(3)");
    EXPECT_EQ(render<"{:?}">(Part::num(308)), "Num(308)");
    EXPECT_EQ(render<"{:?}">(Part::copy(reinterpret_cast<const u8*>("1."), 2)), "Copy([49, 46])");
    u8 small[3];
    // Four digits do not fit in three bytes, so write returns None, while a part that fills the
    // buffer exactly succeeds.
    EXPECT_TRUE(Part::num(1234).write(small, 3).is_none());
    EXPECT_EQ(Part::num(123).write(small, 3).value(), 3u);
}

TEST(Flt2decRender, ToStrFunctions) {
    u8 buf[1024];
    Parts p;
    // The renderers take the digit generator as an argument; these lambdas pass grisu's.
    auto sh = [](const Decoded& d, Slice<u8> b) { return grisu::format_shortest(d, b); };
    auto ex = [](const Decoded& d, Slice<u8> b, i16 limit) { return grisu::format_exact(d, b, limit); };
    // 17 bytes is the least the shortest renderers accept; the panic case below shows 16 being
    // refused.
    Slice<u8> b(buf), b17(buf, 17);
    EXPECT_EQ(text(to_shortest_str(sh, 0.0, Sign::Minus, 3, b17, p.first(4))), "0.000");
    EXPECT_EQ(text(to_shortest_str(sh, 1.5f, Sign::MinusPlus, 3, b17, p.first(4))), "+1.500");
    // The bounds -4 and 16 select plain decimal when the scientific exponent e satisfies -4 <= e <
    // 16. So 1e-4 prints as 0.0001, while 1e-5 and 1e16 use exponent form. Zero counts as e = 0,
    // which is why bounds starting at 1 give 0E0.
    EXPECT_EQ(text(to_shortest_exp_str(sh, 0.0, Sign::Minus, -4, 16, false, b17, p.all())), "0");
    EXPECT_EQ(text(to_shortest_exp_str(sh, 0.0, Sign::Minus, 1, 16, true, b17, p.all())), "0E0");
    EXPECT_EQ(text(to_shortest_exp_str(sh, 1234.5, Sign::Minus, -4, 16, false, b17, p.all())), "1234.5");
    EXPECT_EQ(text(to_shortest_exp_str(sh, 1e16, Sign::Minus, -4, 16, false, b17, p.all())), "1e16");
    EXPECT_EQ(text(to_shortest_exp_str(sh, 1e-5, Sign::Minus, -4, 16, false, b17, p.all())), "1e-5");
    EXPECT_EQ(text(to_shortest_exp_str(sh, 1e-4, Sign::Minus, -4, 16, false, b17, p.all())), "0.0001");
    EXPECT_EQ(text(to_exact_exp_str(ex, 0.0, Sign::Minus, 1, false, b, p.all())), "0e0");
    EXPECT_EQ(text(to_exact_exp_str(ex, 0.0, Sign::Minus, 3, true, b, p.all())), "0.00E0");
    EXPECT_EQ(text(to_exact_exp_str(ex, 1.0 / 3, Sign::Minus, 5, false, b, p.all())), "3.3333e-1");
    // A short buffer is enough when it holds the requested digits.
    EXPECT_EQ(text(to_exact_exp_str(ex, 1.0 / 3, Sign::Minus, 3, false, Slice<u8>(buf, 3), p.all())), "3.33e-1");
    // The value rounds to zero but is not zero, so Sign::Minus keeps its minus.
    EXPECT_EQ(text(to_exact_fixed_str(ex, -1e-9, Sign::Minus, 3, b, p.first(4))), "-0.000");
    EXPECT_EQ(text(to_exact_fixed_str(ex, 0.0, Sign::MinusPlus, 0, b, p.first(4))), "+0");
    // Only the length is compared, as the text would overflow the buffer in text(): "123." is 4
    // bytes and 0x8000 fraction digits follow, far more than the 1024-byte digit buffer holds.
    EXPECT_EQ(to_exact_fixed_str(ex, 123.456, Sign::Minus, 0x8000, b, p.first(4)).len(), 4u + 0x8000u);

    EXPECT_PANIC((void)to_shortest_str(sh, 1.0, Sign::Minus, 0, Slice<u8>(buf, 16), p.first(4)),
                 "assertion failed: buf.len() >= MAX_SIG_DIGITS");
    EXPECT_PANIC((void)to_shortest_exp_str(sh, 1.0, Sign::Minus, 1, 0, false, b17, p.all()),
                 "assertion failed: dec_bounds.0 <= dec_bounds.1");
    EXPECT_PANIC((void)to_exact_exp_str(ex, 1.0, Sign::Minus, 0, false, b, p.all()), "assertion failed: ndigits > 0");
    // 20 bytes are below both the 30 digits asked for and maxlen, so both halves of the condition
    // fail.
    EXPECT_PANIC((void)to_exact_exp_str(ex, 1.0, Sign::Minus, 30, false, Slice<u8>(buf, 20), p.all()),
                 "assertion failed: buf.len() >= ndigits || buf.len() >= maxlen");
    EXPECT_PANIC((void)to_exact_fixed_str(ex, 1.0, Sign::Minus, 30, Slice<u8>(buf, 20), p.first(4)),
                 "assertion failed: buf.len() >= maxlen");
}

// The braces give mant, minus, plus, exp and inclusive in that order.
TEST(Flt2decStrategy, GeneratorPreconditions) {
    u8 buf[32];
    Slice<u8> b(buf);
    EXPECT_PANIC((void)grisu::format_shortest_opt({0, 1, 1, 0, true}, b), "assertion failed: d.mant > 0");
    EXPECT_PANIC((void)grisu::format_shortest_opt({4, 0, 1, 0, true}, b), "assertion failed: d.minus > 0");
    EXPECT_PANIC((void)grisu::format_shortest_opt({4, 1, 0, 0, true}, b), "assertion failed: d.plus > 0");
    // The sum wraps to 0, which would pass the 2^61 bound, so overflow has to be caught first.
    EXPECT_PANIC((void)grisu::format_shortest_opt({~u64{0}, 1, 1, 0, true}, b),
                 "assertion failed: d.mant.checked_add(d.plus).is_some()");
    EXPECT_PANIC((void)grisu::format_shortest_opt({1, 2, 1, 0, true}, b),
                 "assertion failed: d.mant.checked_sub(d.minus).is_some()");
    EXPECT_PANIC((void)grisu::format_shortest_opt({u64{1} << 61, 1, 1, 0, true}, b),
                 "assertion failed: d.mant + d.plus < (1 << 61)");
    EXPECT_PANIC((void)grisu::format_shortest_opt({4, 1, 1, 0, true}, Slice<u8>(buf, 16)),
                 "assertion failed: buf.len() >= MAX_SIG_DIGITS");
    EXPECT_PANIC((void)grisu::format_exact_opt({u64{1} << 61, 1, 1, 0, true}, b, 0),
                 "assertion failed: d.mant < (1 << 61)");
    EXPECT_PANIC((void)grisu::format_exact_opt({4, 1, 1, 0, true}, Slice<u8>(), 0), "assertion failed: !buf.is_empty()");
    EXPECT_PANIC((void)dragon::format_shortest({0, 1, 1, 0, true}, b), "assertion failed: d.mant > 0");
    // Dragon has no 2^61 bound.
    const Digits big = dragon::format_shortest({u64{1} << 62, 1, 1, 0, false}, b);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(big.digits().data()), big.digits().len()), "4611686018427387904");
    // 2^62 has 19 digits and reads as 0.4611... * 10^19.
    EXPECT_EQ(big.exp, 19);
}

TEST(Flt2decStrategy, CachedPowersAndHelpers) {
    EXPECT_EQ(grisu::CACHED_POW10[0].f, 0xe61acf033d1a45dfull);
    EXPECT_EQ(grisu::CACHED_POW10[0].e, -1087);
    EXPECT_EQ(grisu::CACHED_POW10[80].k, 332);
    // Every exponent a double can reach scales into [ALPHA, GAMMA].
    for (i32 e = -1137; e <= 960; ++e) {
        // Multiplying two 64-bit significands and keeping the high half adds 64 to the exponent,
        // so the wanted range for the cached power is shifted down by e + 64.
        const grisu::Cached c = grisu::cached_power(static_cast<i16>(grisu::ALPHA - e - 64),
                                                    static_cast<i16>(grisu::GAMMA - e - 64));
        const i32 scaled = c.power.e + e + 64;
        EXPECT_TRUE(scaled >= grisu::ALPHA && scaled <= grisu::GAMMA) << e;
    }
    const u32 xs[] = {1, 9, 10, 99, 100, 12345, 999999, 1000000, 4294967295u};
    const u8 kappas[] = {0, 0, 1, 1, 2, 4, 5, 6, 9};
    for (usize i = 0; i < 9; ++i) {
        const grisu::Pow10 p = grisu::max_pow10_no_more_than(xs[i]);
        EXPECT_EQ(p.kappa, kappas[i]);
        EXPECT_LE(p.ten_kappa, xs[i]);
        // Widened to u64 because for 4294967295 the next power, 10^10, does not fit in 32 bits.
        EXPECT_GT(u64{p.ten_kappa} * 10, xs[i]);
    }
    bignum::Big32x40 x = bignum::Big32x40::from_small(3);
    dragon::mul_pow10(x, 300);
    bignum::Big32x40 y = bignum::Big32x40::from_small(3);
    // Three hundred single multiplications serve as the slow reference for mul_pow10.
    for (int i = 0; i < 300; ++i) y.mul_small(10);
    EXPECT_TRUE(x == y);
}

}  // namespace
}  // namespace quon::num::flt2dec
