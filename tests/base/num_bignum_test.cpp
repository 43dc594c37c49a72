// Big integers and the extended float.
#include <gtest/gtest.h>

#include <random>

#include "base/num/bignum/bignum.hpp"
#include "base/num/diy_float/fp.hpp"
#include "support/panic_capture.hpp"
#include "support/string_sink.hpp"

namespace quon::num {
namespace {

using bignum::Big32x40;
using bignum::Big8x3;
using diy_float::Fp;
using test::render;

// Value of a Big8x3 as an integer (all 3 digits).
u32 value(const Big8x3& b) { return b.base[0] | (u32{b.base[1]} << 8) | (u32{b.base[2]} << 16); }
// from_u64 panics once v needs more than 24 bits, so callers keep v below 2^24. CapacityPanics
// tests that limit.
Big8x3 big8(u32 v) { return Big8x3::from_u64(v); }

// The low 128 bits of a Big32x40.
u128 low128(const Big32x40& b) {
    // Folds from digit 3 down, so base[3] lands in bits 96 to 127. Digits 4 and up are dropped
    // without a report, so a test has to call fits128 to notice a larger value.
    u128 v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 32) | b.base[i];
    return v;
}
// Reads the digit array itself and not just the digits counted by size, so a stray non-zero digit
// above size makes it return false too.
bool fits128(const Big32x40& b) {
    for (usize i = 4; i < 40; ++i)
        if (b.base[i] != 0) return false;
    return true;
}
Big32x40 big32(u128 v) {
    // from_u64 takes 64 bits at most, so the high half goes in first and moves up two digits
    // before the low half is added. The halves share no bits, so the addition can't carry.
    Big32x40 b = Big32x40::from_u64(static_cast<u64>(v >> 64));
    b.mul_pow2(64);
    Big32x40 lo = Big32x40::from_u64(static_cast<u64>(v));
    return b.add(lo);
}

TEST(FullOps, CarriesAndDivision) {
    using Ops = bignum::FullOps<u8>;
    // 200 + 55 plus the carry is 256, so the sum wraps to 0 and carries out. 200 + 54 plus the
    // carry is 255 and still fits.
    EXPECT_EQ(Ops::full_add(200, 55, true).sum, 0);
    EXPECT_TRUE(Ops::full_add(200, 55, true).carry);
    EXPECT_FALSE(Ops::full_add(200, 54, true).carry);
    // The largest inputs: 255 * 255 + 255 + 255 = 65535 exactly fills a high and a low digit, so
    // adding two digits to a product can't overflow the pair.
    auto m = Ops::full_mul_add(255, 255, 255, 255);
    EXPECT_EQ((m.high << 8) | m.low, 65535);
    // The last argument is the remainder from the digit above: 2612 / 16 = 163 (0xA3), remainder
    // 4. It is below the divisor, which keeps the quotient within one digit.
    auto q = Ops::full_div_rem(0x34, 0x10, 0x0A);  // 0x0A34 / 0x10
    EXPECT_EQ(q.quot, 0xA3);
    EXPECT_EQ(q.rem, 4);
    EXPECT_PANIC(Ops::full_div_rem(1, 0, 0), "attempt to divide by zero");
}

TEST(Bignum, SizesOfSmallValues) {
    // Zero has two forms: from_u64(0) uses no digits and from_small(0) uses one. Comparison has to
    // go by value and not by size, or these two would differ.
    const Big32x40 a = Big32x40::from_u64(0), b = Big32x40::from_small(0);
    EXPECT_EQ(a.size, 0u);
    EXPECT_EQ(b.size, 1u);
    EXPECT_TRUE(a.is_zero());
    EXPECT_TRUE(b.is_zero());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.cmp(b), 0);
    EXPECT_EQ(a.bit_length(), 0u);

    // 2^32 is the first value that needs a second digit, so bit 32 is bit 0 of base[1]. Bit 1280
    // would lie in digit 1280 / 32 = 40, one past the array.
    const Big32x40 c = Big32x40::from_u64(u64{1} << 32);
    EXPECT_EQ(c.size, 2u);
    EXPECT_EQ(c.base[0], 0u);
    EXPECT_EQ(c.base[1], 1u);
    EXPECT_EQ(c.bit_length(), 33u);
    EXPECT_EQ(c.digits().len(), 2u);
    EXPECT_TRUE(c.get_bit(32));
    EXPECT_FALSE(c.get_bit(31));
    EXPECT_PANIC((void)c.get_bit(1280), "index out of bounds: the len is 40 but the index is 40");
}

TEST(Bignum, OperationsOnAZeroSizedValue) {
    // from_u64(0) has no digits in use: nothing reads a digit below index 0.
    Big32x40 z = Big32x40::from_u64(0);
    EXPECT_EQ(z.mul_small(7).size, 0u);
    EXPECT_EQ(z.mul_pow2(5).size, 0u);
    EXPECT_EQ(z.mul_pow5(20).size, 0u);
    EXPECT_EQ(z.div_rem_small(3), 0u);
    EXPECT_EQ(render<"{:?}">(z), "0x0");
    Big32x40 q, r;
    // 5 / 7 leaves a remainder of 5 in r, so the next call also shows that div_rem overwrites what
    // q and r held before.
    Big32x40::from_small(5).div_rem(Big32x40::from_small(7), q, r);
    z.div_rem(Big32x40::from_small(7), q, r);
    EXPECT_TRUE(q.is_zero());
    EXPECT_TRUE(r.is_zero());
    // 40 is one 32-bit digit plus 8 bits. The whole digit counts towards size even for zero, while
    // the 8-bit shift of a zero value adds no further digit.
    EXPECT_EQ(z.mul_pow2(40).size, 1u);  // one whole zero digit shifted in
    EXPECT_TRUE(z.is_zero());
    Big32x40 one = Big32x40::from_u64(1);
    EXPECT_EQ(one.mul_digits(Big32x40::from_u64(0).digits()).size, 0u);
    EXPECT_TRUE(one.is_zero());
    Big32x40 s = Big32x40::from_u64(0);
    EXPECT_EQ(s.add_small(3).size, 1u);
}

TEST(Bignum, CapacityPanics) {
    // 2^1280 - 1, the largest value that fits. Adding 1 carries through all 40 digits and needs a
    // digit 40. x is set again before each call because a panic may leave it half changed.
    Big32x40 all;
    for (auto& d : all.base) d = 0xFFFFFFFF;
    all.size = 40;
    Big32x40 x = all;
    EXPECT_PANIC(x.add_small(1), "index out of bounds: the len is 40 but the index is 40");
    x = all;
    EXPECT_PANIC(x.add(Big32x40::from_small(1)), "index out of bounds: the len is 40 but the index is 40");
    x = all;
    EXPECT_PANIC(x.mul_small(2), "index out of bounds: the len is 40 but the index is 40");
    // 1280 bits are 40 whole digits, which the assertion refuses. 1279 is 39 digits and 31 bits,
    // so 1 just reaches the top bit, while 2 passes the assertion and then overflows the array.
    EXPECT_PANIC(Big32x40::from_small(1).mul_pow2(1280), "assertion failed: digits < 40");
    EXPECT_PANIC(Big32x40::from_small(1).mul_pow2(1279 + 1), "assertion failed: digits < 40");
    EXPECT_EQ(Big32x40::from_small(1).mul_pow2(1279).bit_length(), 1280u);
    EXPECT_PANIC(Big32x40::from_small(2).mul_pow2(1279), "index out of bounds: the len is 40 but the index is 40");
    EXPECT_PANIC(Big8x3::from_u64(1u << 24), "index out of bounds: the len is 3 but the index is 3");
    Big8x3 y = big8(0x800000);
    EXPECT_PANIC(y.mul_digits(big8(2).digits()), "index out of bounds: the len is 3 but the index is 3");
}

TEST(Bignum, SubtractionKeepsSize) {
    Big32x40 a = Big32x40::from_u64(0x1234567890ull);
    // sub requires the left side to be at least as large as the right; the final borrow is what
    // trips the assertion.
    EXPECT_PANIC(Big32x40::from_small(1).sub(a), "assertion failed: noborrow");
    a.sub(Big32x40::from_u64(0x1234567890ull));
    EXPECT_TRUE(a.is_zero());
    // The digits became zero but size stays 2, so bit_length has to skip leading zero digits and
    // can't work from size alone.
    EXPECT_EQ(a.size, 2u);
    EXPECT_EQ(a.bit_length(), 0u);
}

TEST(Bignum, MulPow2AndPow5) {
    Big32x40 a = Big32x40::from_small(1);
    a.mul_pow2(33);
    EXPECT_EQ(a.size, 2u);
    EXPECT_EQ(low128(a), u128{1} << 33);
    Big32x40 b = Big32x40::from_u64(12345);
    // The operations change their object in place and return it, so each check multiplies a fresh
    // copy of b.
    EXPECT_TRUE(Big32x40(b).mul_pow5(0) == b);
    // 5^13 is the largest power of five that fits a 32-bit digit. The exponent 27 = 13 + 13 + 1
    // below takes more than one such factor.
    EXPECT_EQ(low128(Big32x40(b).mul_pow5(13)), u128{12345} * 1220703125u);
    u128 p27 = 1;
    for (int i = 0; i < 27; ++i) p27 *= 5;
    EXPECT_EQ(low128(Big32x40(b).mul_pow5(27)), u128{12345} * p27);
    EXPECT_EQ(value(big8(3).mul_pow5(7)), 3u * 78125u);
}

TEST(Bignum, DivRem) {
    Big32x40 q, r;
    Big32x40::from_small(100).div_rem(Big32x40::from_small(7), q, r);
    EXPECT_EQ(low128(q), 14u);
    EXPECT_EQ(q.size, 1u);
    EXPECT_EQ(low128(r), 2u);
    EXPECT_EQ(r.size, 1u);
    EXPECT_PANIC(Big32x40::from_small(1).div_rem(Big32x40::from_small(0), q, r),
                 "assertion failed: !d.is_zero()");
    Big32x40 x = Big32x40::from_small(9);
    EXPECT_PANIC(x.div_rem_small(0), "assertion failed: other > 0");
    // A quotient whose highest bit lies in a higher digit.
    const u128 n = (u128{0xDEADBEEFCAFEBABEull} << 64) | 0x0123456789ABCDEFull;
    // The dividend has 128 bits and the divisor 20, so the quotient reaches into digit 3 and its
    // size must be 4.
    big32(n).div_rem(Big32x40::from_u64(1000003), q, r);
    EXPECT_EQ(low128(q), n / 1000003);
    EXPECT_EQ(low128(r), n % 1000003);
    EXPECT_EQ(q.size, 4u);
}

TEST(Bignum, OrderingAndEquality) {
    Big32x40 a = Big32x40::from_u64(5), b = Big32x40::from_u64(u64{1} << 40);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a <= a);
    Big32x40 c = b;
    c.sub(b);  // zero with size 2
    EXPECT_TRUE(c == Big32x40::from_u64(0));
    EXPECT_EQ(c.cmp(Big32x40::from_u64(0)), 0);
}

TEST(Bignum, Debug) {
    Big32x40 a = Big32x40::from_u64((u64{1} << 32) + 5);
    EXPECT_EQ(render<"{:?}">(a), "0x1_00000005");
    EXPECT_EQ(render<"{:?}">(Big32x40::from_small(0)), "0x0");
    EXPECT_EQ(render<"{:?}">(big8(0x0A0B0C)), "0xa_0b_0c");
    Big8x3 s = big8(0x0102);
    // 0x0102 - 0x0101 = 1 still occupies two digits. Debug prints the top digit in use unpadded,
    // even when it is zero, and pads those below it.
    s.sub(big8(0x0101));
    EXPECT_EQ(render<"{:?}">(s), "0x0_01");  // size is kept
}

// Every Big8x3 operation against plain integer arithmetic, with a panic
// whenever the exact result needs more than 24 bits.
TEST(Bignum, Big8x3AgainstIntegers) {
    std::mt19937 rng(8);
    // Draws a bit width from 0 to 24 first, then a value of at most that width. A plain 24-bit
    // draw would seldom give zero or short values.
    auto pick = [&] {
        const u32 bits = rng() % 25;
        return bits == 0 ? 0u : (rng() & ((1u << bits) - 1));
    };
    constexpr u64 LIMIT = 1u << 24;
    for (int n = 0; n < 20000; ++n) {
        const u32 x = pick(), y = pick();
        const u8 small = static_cast<u8>(rng());
        Big8x3 bx = big8(x);
        auto expect = [&](u64 exact, auto op) {
            Big8x3 b = bx;
            // op runs on a copy, so bx stays intact for the next check. The panic is captured as
            // text, and exact decides whether one was due.
            std::string m = test::panic_message([&] { op(b); });
            if (exact >= LIMIT) {
                EXPECT_EQ(m.rfind("index out of bounds", 0), 0u) << x << " " << y << " " << m;
            } else {
                EXPECT_EQ(m, "<no panic>") << x << " " << y;
                EXPECT_EQ(value(b), exact) << x << " " << y;
                // __builtin_clzll is undefined for 0, so zero takes its own branch.
                EXPECT_EQ(b.bit_length(), exact == 0 ? 0 : 64 - __builtin_clzll(exact));
            }
        };
        expect(u64{x} + y, [&](Big8x3& b) { b.add(big8(y)); });
        expect(u64{x} + small, [&](Big8x3& b) { b.add_small(small); });
        expect(u64{x} * small, [&](Big8x3& b) { b.mul_small(small); });
        expect(u64{x} * y, [&](Big8x3& b) { b.mul_digits(big8(y).digits()); });
        // At most 23, so the whole-digit shift stays below 3 and an overflow shows up as the index
        // panic that expect looks for.
        const unsigned sh = rng() % 24;
        expect(u64{x} << sh, [&](Big8x3& b) { b.mul_pow2(sh); });
        u64 p5 = x;
        const unsigned e5 = rng() % 12;
        // Stops at the first product past the limit, which already settles that a panic is due:
        // from x = 1, 5^10 = 9765625 fits and 5^11 does not.
        for (unsigned i = 0; i < e5 && p5 < LIMIT; ++i) p5 *= 5;
        expect(p5, [&](Big8x3& b) { b.mul_pow5(e5); });
        if (x >= y) {
            Big8x3 b = bx;
            b.sub(big8(y));
            EXPECT_EQ(value(b), x - y);
        }
        if (y > 0) {
            Big8x3 q, r;
            bx.div_rem(big8(y), q, r);
            EXPECT_EQ(value(q), x / y);
            EXPECT_EQ(value(r), x % y);
        }
        if (small > 0) {
            Big8x3 b = bx;
            EXPECT_EQ(b.div_rem_small(small), x % small);
            EXPECT_EQ(value(b), x / small);
        }
        EXPECT_EQ(bx.cmp(big8(y)), x < y ? -1 : x > y ? 1 : 0);
    }
}

// Big32x40 products and quotients against 128-bit arithmetic.
TEST(Bignum, Big32x40AgainstU128) {
    std::mt19937_64 rng(32);
    for (int n = 0; n < 20000; ++n) {
        // The random shift spreads the operands over all lengths from 1 to 64 bits, so products
        // use between zero and four digits.
        const u64 x = rng() >> (rng() % 64), y = rng() >> (rng() % 64);
        Big32x40 p = Big32x40::from_u64(x);
        p.mul_digits(Big32x40::from_u64(y).digits());
        EXPECT_EQ(low128(p), u128{x} * y);
        EXPECT_TRUE(fits128(p));
        if (y != 0) {
            Big32x40 q, r;
            // Adding x makes the division inexact whenever y does not divide x; x * y alone would
            // leave remainder 0. The sum x * (y + 1) stays below 2^128, so the u128 reference
            // can't wrap.
            p.add(Big32x40::from_u64(x)).div_rem(Big32x40::from_u64(y), q, r);
            const u128 whole = u128{x} * y + x;
            EXPECT_EQ(low128(q), whole / y);
            EXPECT_EQ(low128(r), whole % y);
        }
    }
}

TEST(Fp, MulNormalizeAndNormalizeTo) {
    // 2^63 * 2^63 = 2^126, whose upper 64 bits are 2^62. mul adds 64 to the exponents for the
    // dropped half and does not normalize the result.
    const Fp half{u64{1} << 63, 0};
    EXPECT_EQ(half.mul(half), (Fp{u64{1} << 62, 64}));
    const Fp ones{~u64{0}, 0};
    EXPECT_EQ(ones.mul(ones).f, ~u64{0} - 1);
    EXPECT_EQ((Fp{1, 0}.normalize()), (Fp{u64{1} << 63, -63}));
    EXPECT_EQ((Fp{0x123, 10}.normalize_to(4)), (Fp{0x123ull << 6, 4}));
    // The shift is the exponent difference: 0 - 1 is negative, and 64 - 0 would move all 64 bits
    // out.
    EXPECT_PANIC((Fp{1, 0}.normalize_to(1)), "assertion failed: edelta >= 0");
    EXPECT_PANIC((Fp{1, 64}.normalize_to(0)), "assertion failed: edelta < 64");
    // Shifting 3 * 2^62 left by one loses the top bit, so shifting back gives 2^62. normalize_to
    // compares the two and panics rather than lose a bit.
    EXPECT_PANIC((Fp{u64{3} << 62, 1}.normalize_to(0)),
                 "assertion failed: `(left == right)`\n  left: `4611686018427387904`,\n right: `13835058055282163712`");
    EXPECT_EQ(render<"{:?}">(Fp{10, -3}), "Fp { f: 10, e: -3 }");
    // mul rounds the discarded half to nearest against the exact product.
    std::mt19937_64 rng(64);
    for (int n = 0; n < 100000; ++n) {
        const u64 a = rng(), b = rng();
        const u128 exact = u128{a} * b;
        // Adding 2^63 before the shift rounds to nearest, with halves going up. The largest
        // product is 2^128 - 2^65 + 1, so the addition can't overflow.
        const u64 expected = static_cast<u64>((exact + (u128{1} << 63)) >> 64);
        EXPECT_EQ((Fp{a, 1}.mul(Fp{b, 2})), (Fp{expected, 67}));
        // Zero has no leading one to move to bit 63, and __builtin_clzll(0) is undefined.
        if (a != 0) {
            const Fp v = Fp{a, 0}.normalize();
            EXPECT_EQ(v.f, a << __builtin_clzll(a));
            EXPECT_EQ(v.e, -__builtin_clzll(a));
        }
    }
}

}  // namespace
}  // namespace quon::num
