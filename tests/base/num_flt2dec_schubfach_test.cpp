// The single-multiplication shortest generator (Schubfach) against Grisu with
// the Dragon fall-back, which stays the reference: the same digits and
// exponent for f32 and f64, ties included, from the value (the f32 path has
// its own 64-bit arithmetic) and from its decoded form (always the f64
// path); and its exponent functions and power-of-ten tables re-derived with
// big integers.
//
// Budgets: the plain run checks every 61st positive f32 bit pattern (an odd
// stride, so every residue of the low significand bits occurs), every
// subnormal f32 and every f32 of the exponent with exact ties, and 2 million
// random f64; under the sanitizers every 1021st f32 and 100,000 f64.
// QUON_LONG_TESTS=1 checks every f32 bit pattern and 10^9 random f64 on all
// processors.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/num/bignum/bignum.hpp"
#include "base/num/flt2dec/decoder.hpp"
#include "base/num/flt2dec/flt2dec.hpp"
#include "base/num/flt2dec/strategy/grisu.hpp"
#include "base/num/flt2dec/strategy/schubfach.hpp"
#include "base/num/ascii_digits.hpp"
#include "support/long_tests.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define QUON_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUON_TEST_SANITIZED 1
#endif
#endif
#ifndef QUON_TEST_SANITIZED
#define QUON_TEST_SANITIZED 0
#endif

namespace quon::num::flt2dec {
namespace {

namespace grisu = strategy::grisu;
namespace schubfach = strategy::schubfach;
using bignum::Big32x40;

constexpr bool SANITIZED = QUON_TEST_SANITIZED != 0;

// ---------------------------------------------------------------------------
// Exponent functions and table

// (hi * 2^64 + lo) * 3^three * 2^twos * 5^fives, all exponents >= 0.
Big32x40 big(u64 hi, u64 lo, u32 three, i32 twos, i32 fives) {
    Big32x40 x = Big32x40::from_u64(hi);
    x.mul_pow2(64);
    x.add(Big32x40::from_u64(lo));
    for (u32 i = 0; i < three; ++i) x.mul_small(3);
    x.mul_pow5(static_cast<usize>(fives));
    x.mul_pow2(static_cast<usize>(twos));
    return x;
}

// The sign of a * 3^a3 * 2^a2 * 10^a10 - b * 2^b2 * 10^b10 for 128-bit
// a and b given as 64-bit halves; exponents of either sign.
int compare(u64 ahi, u64 alo, u32 a3, i32 a2, i32 a10, u64 bhi, u64 blo, i32 b2, i32 b10) {
    i32 a_twos = a2 + a10, a_fives = a10, b_twos = b2 + b10, b_fives = b10;
    const i32 m2 = std::min(a_twos, b_twos), m5 = std::min(a_fives, b_fives);
    a_twos -= m2, b_twos -= m2, a_fives -= m5, b_fives -= m5;
    const Big32x40 x = big(ahi, alo, a3, a_twos, a_fives), y = big(bhi, blo, 0, b_twos, b_fives);
    return x < y ? -1 : (y < x ? 1 : 0);
}

// The eight-digit blocks the digit writer is made of, against digits peeled
// off one division at a time: every value below 10^8 on a stride of 7 (13
// under the sanitizers), every value near a multiple of 10^4, and all of
// them under QUON_LONG_TESTS=1.
TEST(Schubfach, EightDigitBlocks) {
    using quon::num::eight_digits;
    auto check = [](quon::u32 x) {
        char want[8];
        for (quon::u32 i = 8, y = x; i-- > 0; y /= 10) want[i] = static_cast<char>('0' + y % 10);
        const quon::u64 got = eight_digits(x);
        if (std::memcmp(&got, want, 8) != 0) {
            ADD_FAILURE() << x << ": " << std::string(reinterpret_cast<const char*>(&got), 8);
            return false;
        }
        return true;
    };
#if defined(QUON_TEST_SANITIZED)
    const quon::u32 stride = quon::test::long_tests() ? 1 : 13;
#else
    const quon::u32 stride = quon::test::long_tests() ? 1 : 7;
#endif
    for (quon::u32 x = 0; x < 100000000; x += stride)
        if (!check(x)) return;
    for (quon::u32 hi = 0; hi < 10000; ++hi)
        for (quon::u32 lo : {0u, 1u, 99u, 100u, 9899u, 9900u, 9999u})
            if (!check(hi * 10000 + lo)) return;
}

TEST(Schubfach, ExponentFunctionsAreExact) {
    for (i32 q = -1074; q <= 971; ++q) {
        // 10^k <= 2^q < 10^(k+1)
        const i32 k = schubfach::flog10_pow2(q);
        ASSERT_LE(compare(0, 1, 0, 0, k, 0, 1, q, 0), 0) << q;
        ASSERT_LT(compare(0, 1, 0, q, 0, 0, 1, 0, k + 1), 0) << q;
        // 10^k <= 3 * 2^(q-2) < 10^(k+1)
        const i32 k3 = schubfach::flog10_three_quarters_pow2(q);
        ASSERT_LE(compare(0, 1, 0, 0, k3, 0, 3, q - 2, 0), 0) << q;
        ASSERT_LT(compare(0, 1, 1, q - 2, 0, 0, 1, 0, k3 + 1), 0) << q;
        ASSERT_GE(-k, schubfach::G_MIN);
        ASSERT_LE(-k3, schubfach::G_MAX);
    }
    for (i32 e = schubfach::G_MIN; e <= schubfach::G_MAX; ++e) {
        // 2^r <= 10^e < 2^(r+1)
        const i32 r = schubfach::flog2_pow10(e);
        ASSERT_LE(compare(0, 1, 0, r, 0, 0, 1, 0, e), 0) << e;
        ASSERT_LT(compare(0, 1, 0, 0, e, 0, 1, r + 1, 0), 0) << e;
    }
}

// Every entry is floor(10^e / 2^r) + 1 with 126 bits (64 for f32).
TEST(Schubfach, TablesAreExact) {
    for (i32 e = schubfach::G_MIN; e <= schubfach::G_MAX; ++e) {
        const schubfach::Pow10& g = schubfach::G[e - schubfach::G_MIN];
        ASSERT_LT(g.hi, u64{1} << 62) << e;   // below 2^126
        ASSERT_GE(g.hi, u64{1} << 61) << e;  // at least 2^125
        const i32 r = schubfach::flog2_pow10(e) - 125;
        // (g - 1) * 2^r <= 10^e < g * 2^r; no low half is 0, so g - 1 is
        // (hi, lo - 1).
        ASSERT_NE(g.lo, 0u) << e;
        ASSERT_LE(compare(g.hi, g.lo - 1, 0, r, 0, 0, 1, 0, e), 0) << e;
        ASSERT_LT(compare(0, 1, 0, 0, e, g.hi, g.lo, r, 0), 0) << e;
    }
    // The f32 table: floor(10^e / 2^r) + 1 with 64 bits.
    for (i32 e = schubfach::G32_MIN; e <= schubfach::G32_MAX; ++e) {
        const u64 g = schubfach::G32[e - schubfach::G32_MIN];
        ASSERT_GE(g, u64{1} << 63) << e;
        const i32 r = schubfach::flog2_pow10(e) - 63;
        ASSERT_LE(compare(0, g - 1, 0, r, 0, 0, 1, 0, e), 0) << e;
        ASSERT_LT(compare(0, 1, 0, 0, e, 0, g, r, 0), 0) << e;
    }
    for (i32 q = -149; q <= 104; ++q) {
        ASSERT_GE(-schubfach::flog10_pow2(q), schubfach::G32_MIN) << q;
        ASSERT_LE(-schubfach::flog10_three_quarters_pow2(q), schubfach::G32_MAX) << q;
    }
}

// ---------------------------------------------------------------------------
// Agreement with Grisu and Dragon

std::string text(const Digits& d) {
    return std::string(reinterpret_cast<const char*>(d.data), d.len) + "e" + std::to_string(d.exp);
}

// Our digits of a finite non-zero v, from the value and from its decoded
// form, against Grisu with the Dragon fall-back.
template <class F>
bool agrees(F v, std::string* report = nullptr) {
    const DecodedFloat d = decode(v);
    u8 ref_buf[MAX_SIG_DIGITS], ours_buf[MAX_SIG_DIGITS], decoded_buf[MAX_SIG_DIGITS];
    const Digits ref = grisu::format_shortest(d.full.finite, Slice<u8>(ref_buf));
    const Digits ours = schubfach::format_shortest(v, ours_buf);
    const Digits via_decoded = schubfach::format_shortest(d.full.finite, Slice<u8>(decoded_buf));
    auto same = [&](const Digits& x) {
        return x.len == ref.len && x.exp == ref.exp && std::memcmp(x.data, ref.data, ref.len) == 0;
    };
    if (same(ours) && same(via_decoded)) return true;
    if (report) *report = "ours " + text(ours) + ", decoded " + text(via_decoded) + ", reference " + text(ref);
    return false;
}

// Runs `check(bits)` for bits = first, first + stride, ... below `end` on
// `threads` threads; returns the number of failures and reports a few.
template <class Check>
u64 sweep(u64 first, u64 end, u64 stride, unsigned threads, Check check) {
    std::atomic<u64> failures{0};
    std::mutex report_lock;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            u64 local = 0;
            for (u64 bits = first + t * stride; bits < end; bits += stride * threads) {
                if (check(bits)) continue;
                if (++local <= 3) {
                    const std::lock_guard<std::mutex> lock(report_lock);
                    ADD_FAILURE() << "bits 0x" << std::hex << bits;
                }
            }
            failures += local;
        });
    }
    for (auto& th : pool) th.join();
    return failures.load();
}

unsigned threads_for_run() {
    if (!test::long_tests()) return 2;
    return std::max(2u, std::thread::hardware_concurrency());
}

bool f32_agrees(u64 bits) {
    const float v = __builtin_bit_cast(float, static_cast<u32>(bits));
    const u32 magnitude = static_cast<u32>(bits) & 0x7FFFFFFFu;
    if (magnitude == 0 || magnitude >= 0x7F800000u) return true;  // not a finite non-zero value
    return agrees(v);
}

TEST(Schubfach, EveryF32) {
    const unsigned threads = threads_for_run();
    if (test::long_tests()) {
        // Every bit pattern, both signs.
        EXPECT_EQ(sweep(0, u64{1} << 32, 1, threads, f32_agrees), 0u);
        return;
    }
    // A stride prime to every power of two visits each significand residue;
    // the subnormals and the exponent with exact ties go in whole.
    const u64 stride = SANITIZED ? 1021 : 61;
    EXPECT_EQ(sweep(1, 0x7F800000u, stride, threads, f32_agrees), 0u);
    if (!SANITIZED) {
        EXPECT_EQ(sweep(1, 0x00800000u, 1, threads, f32_agrees), 0u);
        // biased exponent 148: v = c / 4, every odd c an exact tie.
        EXPECT_EQ(sweep(u64{148} << 23, u64{149} << 23, 1, threads, f32_agrees), 0u);
    }
}

template <class F>
void expect_agrees(F v) {
    std::string report;
    EXPECT_TRUE(agrees(v, &report)) << std::hexfloat << v << ": " << report;
}

// Powers of two and their neighbours in every binade, the subnormals with the
// fewest digits, the largest and smallest values, powers of ten and
// integers.
TEST(Schubfach, F64Boundaries) {
    std::vector<double> values;
    for (u64 e = 1; e <= 2046; ++e) {
        for (u64 m : {u64{0}, u64{1}, u64{2}, u64{3}, (u64{1} << 52) - 1, (u64{1} << 52) - 2, (u64{1} << 52) - 3})
            values.push_back(__builtin_bit_cast(double, (e << 52) | m));
    }
    for (u64 m = 1; m <= 20000; ++m) values.push_back(__builtin_bit_cast(double, m));
    for (u64 m = 0; m < 1000; ++m) values.push_back(__builtin_bit_cast(double, (u64{1} << 52) - 1 - m));
    for (int p = -323; p <= 308; ++p) {
        const double x = std::pow(10.0, p);
        if (x == 0 || !std::isfinite(x)) continue;
        values.insert(values.end(), {x, std::nextafter(x, 0.0), std::nextafter(x, INFINITY)});
    }
    for (u64 i = 1; i <= 100000; ++i) values.push_back(static_cast<double>(i));
    for (u64 i = 0; i < 1000; ++i)
        values.insert(values.end(), {static_cast<double>((u64{1} << 53) - i),
                                     static_cast<double>((u64{1} << 53) + 2 * i), static_cast<double>(i) / 1000.0 + 1.0});
    values.insert(values.end(), {DBL_MAX, DBL_MIN, DBL_TRUE_MIN, DBL_EPSILON, 0.1, 0.2, 0.3, 1.0 / 3.0, 2.0 / 3.0,
                                 1e23, 9007199254740993.0, 5e-324, 1e-323, 1.5e-323});
    for (double v : values) expect_agrees(v);
}

// Exact ties between two shortest candidates exist only at the binary
// exponent -2 (values c / 4 with c odd, between two tenths): the upper
// candidate wins, where ties to even would take the lower one half the time.
TEST(Schubfach, TiesGoToTheUpperCandidate) {
    struct Case {
        double v;
        const char* digits;
        i16 exp;
    };
    const Case cases[] = {
        {1125899906842624.25, "11258999068426243", 16},  // .2 | .3
        {1125899906842624.75, "11258999068426248", 16},  // .7 | .8
        {1125899906842625.25, "11258999068426253", 16},
        {2251799813685247.75, "22517998136852478", 16},  // the binade's last
    };
    for (const Case& c : cases) {
        u8 buf[MAX_SIG_DIGITS];
        const Digits d = schubfach::format_shortest(c.v, buf);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data), d.len), c.digits) << c.v;
        EXPECT_EQ(d.exp, c.exp) << c.v;
        expect_agrees(c.v);
    }
    u8 buf[MAX_SIG_DIGITS];
    const Digits f = schubfach::format_shortest(2097152.25f, buf);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data), f.len), "20971523");
    EXPECT_EQ(f.exp, 7);

    std::mt19937_64 rng(7);
    for (int i = 0; i < (SANITIZED ? 2000 : 100000); ++i) {
        // 2^50 <= c / 4 < 2^51, c odd.
        const u64 c = (u64{1} << 52) | (rng() & ((u64{1} << 52) - 1)) | 1;
        expect_agrees(static_cast<double>(c) / 4.0);
    }
}

TEST(Schubfach, RandomF64) {
    const u64 n = test::cases(SANITIZED ? 100000 : 2000000, 1000000000);
    const unsigned threads = threads_for_run();
    // Random bit patterns; one in four has a moderate exponent and one in
    // eight is a short decimal such as a price.
    auto check = [](u64 i) {
        // splitmix64 of the index: random bits, independent of the thread.
        u64 bits = i * 0x9E3779B97F4A7C15ull;
        bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
        bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
        bits ^= bits >> 31;
        double v;
        switch (i & 7) {
            case 0:
                v = static_cast<double>(bits % 100000000) / 100.0;
                break;
            case 1:
            case 2:
                v = __builtin_bit_cast(double,
                                       (bits & 0x800FFFFFFFFFFFFFull) | ((1023 - 80 + (bits >> 56) % 161) << 52));
                break;
            default:
                v = __builtin_bit_cast(double, bits);
        }
        if (v == 0 || !std::isfinite(v)) return true;
        return agrees(v);
    };
    EXPECT_EQ(sweep(0, n, 1, threads, check), 0u);
}

// The decoded form leaves intervals the decoder never makes to the general
// generators, with the same answer.
TEST(Schubfach, DecodedFormOfOtherIntervals) {
    const Decoded cases[] = {
        {10, 1, 1, 0, true},             // c = 5 outside the subnormal exponents
        {14, 1, 1, -3, false},           // c = 7
        {3, 1, 1, 4, false},             // odd mant: not a decoder shape
        {1000, 2, 2, -10, true},         // minus 2
        {u64{1} << 55, 1, 1, -60, true},  // c = 2^54: wider than an f64
        {u64{1} << 40, 1, 3, 0, true},   // plus 3
        {24690, 1, 1, 9, false},         // in shape: the method's own path
        {u64{1} << 54, 1, 2, -700, true},
    };
    for (const Decoded& d : cases) {
        u8 a[MAX_SIG_DIGITS], b[MAX_SIG_DIGITS];
        const Digits ref = grisu::format_shortest(d, Slice<u8>(a));
        const Digits ours = schubfach::format_shortest(d, Slice<u8>(b));
        EXPECT_EQ(text(ours), text(ref)) << d.mant << " " << d.exp;
    }
}

}  // namespace
}  // namespace quon::num::flt2dec
