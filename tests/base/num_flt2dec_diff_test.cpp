// Differential tests of float formatting: shortest digits against
// std::to_chars, exact digits against the C library's correctly rounded
// printf, and Grisu against Dragon. Sample sizes fit CI; QUON_LONG_TESTS=1
// runs 10^7 random f64 values and every f32.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/fmt/fmt.hpp"
#include "base/num/flt2dec/flt2dec.hpp"
#include "base/num/flt2dec/strategy/dragon.hpp"
#include "base/num/flt2dec/strategy/grisu.hpp"
#include "support/long_tests.hpp"
#include "support/string_sink.hpp"

namespace quon::num::flt2dec {
namespace {

namespace grisu = strategy::grisu;
namespace dragon = strategy::dragon;
using test::cases;
using test::render;

std::string as_string(const Digits& d) {
    return std::string(reinterpret_cast<const char*>(d.digits().data()), d.digits().len());
}

// The significant digits and the exponent of std::to_chars's shortest
// scientific form ("d.ddde+XX"), in our convention (0.ddd x 10^exp).
template <class F>
bool reference_shortest(F v, char* digits, usize& len, int& exp) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific);
    *r.ptr = 0;
    len = 0;
    const char* p = buf;
    if (*p == '-') ++p;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.') digits[len++] = *p;
    if (p == r.ptr) return false;
    exp = std::atoi(p + 1) + 1;
    return true;
}

// Whether `ours` is the upper and `ref` the lower of two shortest candidates
// that lie exactly equally far from v: the exact value is `ref` followed by a
// single 5. Such ties round up here, where the reference rounds to even.
bool is_tie_rounded_up(double v, const char* ours, const char* ref, usize len) {
    // ours must be ref + 1 in the last place.
    std::string up(ref, len);
    usize i = len;
    while (i > 0 && up[i - 1] == '9') up[--i] = '0';
    if (i == 0) return false;
    ++up[i - 1];
    if (up != std::string(ours, len)) return false;
    char exact[1200];
    std::snprintf(exact, sizeof exact, "%.1100e", std::fabs(v));
    std::string digits;
    for (const char* p = exact; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    if (digits.compare(0, len, ref, len) != 0 || digits[len] != '5') return false;
    return digits.find_first_not_of('0', len + 1) == std::string::npos;
}

// Our shortest digits of v against the reference; returns false on a mismatch.
template <class F>
bool shortest_matches(F v, std::string* report, u64* ties = nullptr) {
    const DecodedFloat d = decode(v);
    if (d.full.kind != FullDecoded::Kind::Finite) return true;
    u8 buf[MAX_SIG_DIGITS];
    const Digits ours = grisu::format_shortest(d.full.finite, Slice<u8>(buf));
    char ref[32];
    usize len;
    int exp = 0;
    if (!reference_shortest(v, ref, len, exp)) return false;
    if (len == ours.digits().len() && exp == ours.exp) {
        if (std::memcmp(ref, ours.digits().data(), len) == 0) return true;
        if (is_tie_rounded_up(v, reinterpret_cast<const char*>(ours.digits().data()), ref, len)) {
            if (ties) ++*ties;
            return true;
        }
    }
    if (report)
        *report = as_string(ours) + "e" + std::to_string(ours.exp) + " vs " + std::string(ref, len) + "e" +
                  std::to_string(exp);
    return false;
}

double random_double(std::mt19937_64& rng) {
    for (;;) {
        const double v = __builtin_bit_cast(double, rng());
        if (std::isfinite(v)) return v;
    }
}

// A value with a moderate exponent (|v| between 2^-70 and 2^70), where fixed
// notation has a manageable number of digits.
double moderate_double(std::mt19937_64& rng) {
    const u64 bits = (rng() & 0x800FFFFFFFFFFFFFull) | (static_cast<u64>(1023 - 70 + rng() % 141) << 52);
    return __builtin_bit_cast(double, bits);
}

TEST(Flt2decDiff, ShortestF64AgainstToChars) {
    std::mt19937_64 rng(1);
    const u64 n = cases(200000, 10000000);
    u64 mismatches = 0, ties = 0;
    for (u64 i = 0; i < n; ++i) {
        const double v = (i % 8 == 7) ? moderate_double(rng) : random_double(rng);
        std::string report;
        if (!shortest_matches(v, &report, &ties) && ++mismatches <= 10) ADD_FAILURE() << v << ": " << report;
    }
    EXPECT_EQ(mismatches, 0u);
    std::printf("shortest f64: %llu exact ties rounded up where the reference rounds to even\n",
                static_cast<unsigned long long>(ties));
}

// The reference's shortest digits of a finite non-zero v, with this
// library's tie rule applied (see is_tie_rounded_up).
template <class F>
std::string reference_digits(F v, int& exp) {
    char digits[32];
    usize len;
    reference_shortest(v, digits, len, exp);
    u8 ours[MAX_SIG_DIGITS];
    const Digits g = grisu::format_shortest(decode(v).full.finite, Slice<u8>(ours));
    if (g.digits().len() == len && is_tie_rounded_up(v, reinterpret_cast<const char*>(g.digits().data()), digits, len))
        std::memcpy(digits, g.digits().data(), len);
    return std::string(digits, len);
}

// Display's form of the reference digits: the digits, then zeros up to the
// decimal point. (The reference's own fixed form prints the exact integer
// instead of those zeros for large values.)
template <class F>
std::string reference_fixed(F v) {
    if (v == 0) return "0";
    int exp = 0;
    const std::string d = reference_digits(v, exp);
    const std::string s = v < 0 ? "-" : "";
    const usize len = d.size();
    if (exp <= 0) return s + "0." + std::string(static_cast<usize>(-exp), '0') + d;
    if (static_cast<usize>(exp) < len)
        return s + d.substr(0, static_cast<usize>(exp)) + "." + d.substr(static_cast<usize>(exp));
    return s + d + std::string(static_cast<usize>(exp) - len, '0');
}

// LowerExp's form: "1.5e3", "2e-7".
std::string reference_sci(double v) {
    int exp = 0;
    const std::string d = reference_digits(v, exp);
    std::string s = v < 0 ? "-" : "";
    s += d.substr(0, 1);
    if (d.size() > 1) s += "." + d.substr(1);
    return s + "e" + std::to_string(exp - 1);
}

// The whole path through the engine: Display, Debug and LowerExp against
// the reference's shortest digits.
TEST(Flt2decDiff, ShortestThroughTheEngine) {
    std::mt19937_64 rng(2);
    const u64 n = cases(50000, 1000000);
    for (u64 i = 0; i < n; ++i) {
        const double v = (i & 1) ? random_double(rng) : moderate_double(rng);
        const float f = static_cast<float>(moderate_double(rng));
        ASSERT_EQ(render<"{}">(v), reference_fixed(v)) << i;
        std::string fixed = reference_fixed(f);
        ASSERT_EQ(render<"{}">(f), fixed) << i;
        if (fixed.find('.') == std::string::npos) fixed += ".0";
        ASSERT_EQ(render<"{:?}">(f), fixed) << i;
        ASSERT_EQ(render<"{:e}">(v), reference_sci(v)) << i;
    }
}

TEST(Flt2decDiff, ShortestF32AgainstToChars) {
    // A stride through every bit pattern, or all of them in the long run.
    const u64 stride = test::long_tests() ? 1 : 4093;
    const unsigned threads = test::long_tests() ? 8 : 1;
    std::atomic<u64> mismatches{0}, ties{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            u64 local_ties = 0;
            for (u64 bits = u64{t} * stride; bits <= 0xFFFFFFFFull; bits += stride * threads) {
                const float v = __builtin_bit_cast(float, static_cast<u32>(bits));
                if (!shortest_matches(v, nullptr, &local_ties)) ++mismatches;
            }
            ties += local_ties;
        });
    }
    for (auto& th : pool) th.join();
    EXPECT_EQ(mismatches.load(), 0u);
    std::printf("shortest f32: %llu exact ties rounded up where the reference rounds to even\n",
                static_cast<unsigned long long>(ties.load()));
}

// The C library's exact rendering, in our notation ("1.5e+03" -> "1.5e3").
std::string printf_exp(double v, int prec) {
    char buf[2048];
    std::snprintf(buf, sizeof buf, "%.*e", prec, v);
    std::string s(buf);
    const usize e = s.find('e');
    return s.substr(0, e) + "e" + std::to_string(std::atoi(s.c_str() + e + 1));
}
std::string printf_fixed(double v, int prec) {
    static char buf[2048];
    std::snprintf(buf, sizeof buf, "%.*f", prec, v);
    return buf;
}

TEST(Flt2decDiff, ExactAgainstPrintf) {
    std::mt19937_64 rng(3);
    const u64 n = cases(60000, 3000000);
    for (u64 i = 0; i < n; ++i) {
        const usize prec = rng() % 41;
        const double e = random_double(rng);
        ASSERT_EQ(render<"{:.*e}">(prec, e), printf_exp(e, static_cast<int>(prec))) << i;
        const double x = moderate_double(rng);
        ASSERT_EQ(render<"{:.*e}">(prec, x), printf_exp(x, static_cast<int>(prec))) << i;
        ASSERT_EQ(render<"{:.*}">(prec, x), printf_fixed(x, static_cast<int>(prec))) << i;
        const float f = static_cast<float>(x);
        ASSERT_EQ(render<"{:.*}">(prec, f), printf_fixed(f, static_cast<int>(prec))) << i;
        ASSERT_EQ(render<"{:.*E}">(prec, f), [&] {
            std::string s = printf_exp(f, static_cast<int>(prec));
            s[s.find('e')] = 'E';
            return s;
        }()) << i;
        if (i % 64 == 0) {
            // Fixed notation of the full range, up to 309 integral digits.
            ASSERT_EQ(render<"{:.*}">(prec, e), printf_fixed(e, static_cast<int>(prec))) << i;
        }
    }
}

// Values where correct rounding is hardest: subnormals, powers of two, the
// ends of the range and exact halfway cases.
std::vector<double> hard_cases() {
    std::vector<double> v = {5e-324, 1e-323, DBL_MIN, std::nextafter(DBL_MIN, 0.0), DBL_MAX, 1.0, 0.1, 1e23,
                             9007199254740993.0, 4.35, 2.675, 1e-300, 123456789012345680.0};
    const int step = test::long_tests() ? 1 : 7;
    for (int k = -1074; k <= 1023; k += step) v.push_back(std::ldexp(1.0, k));
    std::mt19937_64 rng(4);
    for (int i = 0; i < 300; ++i) v.push_back(__builtin_bit_cast(double, rng() & 0x000FFFFFFFFFFFFFull));
    // (2j + 1) / 2^q: an exact tie at q - 1 fractional digits, and at the
    // matching number of significant digits.
    for (int q = 1; q <= 12; ++q)
        for (int j = 0; j < 40; ++j) v.push_back(std::ldexp(static_cast<double>(2 * (rng() % 100000) + 1), -q));
    for (int j = 0; j < 100; ++j) v.push_back(static_cast<double>(rng() % 1000000) + 0.5);
    return v;
}

TEST(Flt2decDiff, ExactHardCases) {
    for (double x : hard_cases()) {
        for (int prec = 0; prec <= 40; ++prec) {
            for (double v : {x, -x}) {
                const usize p = static_cast<usize>(prec);
                ASSERT_EQ(render<"{:.*e}">(p, v), printf_exp(v, prec)) << v << " " << prec;
                // A tie with no digit to keep rounds up here (0.5 -> 1),
                // where the C library rounds to the even 0.
                std::string expected = printf_fixed(v, prec);
                if (prec == 0 && std::fabs(v) == 0.5) {
                    EXPECT_EQ(expected, v < 0 ? "-0" : "0");
                    expected = v < 0 ? "-1" : "1";
                }
                ASSERT_EQ(render<"{:.*}">(p, v), expected) << v << " " << prec;
            }
        }
    }
    // Every digit of the extremes.
    EXPECT_EQ(render<"{:.1074}">(5e-324), printf_fixed(5e-324, 1074));
    EXPECT_EQ(render<"{:.767e}">(DBL_MIN), printf_exp(DBL_MIN, 767));
    EXPECT_EQ(render<"{:.1100e}">(std::nextafter(DBL_MIN, 1.0)), printf_exp(std::nextafter(DBL_MIN, 1.0), 1100));
    EXPECT_EQ(render<"{:.0}">(DBL_MAX), printf_fixed(DBL_MAX, 0));
    EXPECT_EQ(render<"{:.5}">(-DBL_MAX), printf_fixed(-DBL_MAX, 5));
    EXPECT_EQ(render<"{:.400e}">(DBL_MAX), printf_exp(DBL_MAX, 400));
}

// Grisu, whenever it gives a result, agrees with Dragon; the fraction of
// values where it gives up is measured.
TEST(Flt2decDiff, GrisuAgreesWithDragon) {
    std::mt19937_64 rng(5);
    const u64 n = cases(200000, 10000000);
    u64 shortest_fallbacks = 0, exact_fallbacks = 0, exact_short_fallbacks = 0, exact_short = 0, fixed_fallbacks = 0;
    u8 gbuf[1024], dbuf[1024];
    for (u64 i = 0; i < n; ++i) {
        const double v = (i % 4 == 3) ? moderate_double(rng) : random_double(rng);
        const DecodedFloat d = decode(v);
        if (d.full.kind != FullDecoded::Kind::Finite) continue;
        const Decoded& dec = d.full.finite;

        Option<Digits> g = grisu::format_shortest_opt(dec, Slice<u8>(gbuf, 17));
        if (g.is_some()) {
            const Digits r = dragon::format_shortest(dec, Slice<u8>(dbuf, 17));
            ASSERT_EQ(as_string(g.value()), as_string(r)) << v;
            ASSERT_EQ(g.value().exp, r.exp) << v;
        } else {
            ++shortest_fallbacks;
        }

        // Exponential notation: ndigits digits, no position limit.
        const usize ndigits = 1 + rng() % 40;
        g = grisu::format_exact_opt(dec, Slice<u8>(gbuf, ndigits), -32768);
        if (g.is_some()) {
            const Digits r = dragon::format_exact(dec, Slice<u8>(dbuf, ndigits), -32768);
            ASSERT_EQ(as_string(g.value()), as_string(r)) << v << " " << ndigits;
            ASSERT_EQ(g.value().exp, r.exp) << v << " " << ndigits;
        } else {
            ++exact_fallbacks;
            if (ndigits <= MAX_SIG_DIGITS) ++exact_short_fallbacks;
        }
        if (ndigits <= MAX_SIG_DIGITS) ++exact_short;

        // Fixed notation: a position limit and the full buffer.
        const usize maxlen = estimate_max_buf_len(dec.exp);
        const i16 limit = static_cast<i16>(-static_cast<i32>(rng() % 41));
        g = grisu::format_exact_opt(dec, Slice<u8>(gbuf, maxlen), limit);
        if (g.is_some()) {
            const Digits r = dragon::format_exact(dec, Slice<u8>(dbuf, maxlen), limit);
            ASSERT_EQ(as_string(g.value()), as_string(r)) << v << " " << limit;
            ASSERT_EQ(g.value().exp, r.exp) << v << " " << limit;
        } else {
            ++fixed_fallbacks;
        }
    }
    const double total = static_cast<double>(n);
    std::printf(
        "Grisu fall-back rate over %llu values: shortest %.4f%%; exact, 1 to 40 digits %.4f%% (1 to 17 digits "
        "%.4f%%); fixed, 0 to 40 fractional digits %.4f%%\n",
        static_cast<unsigned long long>(n), 100.0 * shortest_fallbacks / total, 100.0 * exact_fallbacks / total,
        100.0 * exact_short_fallbacks / static_cast<double>(exact_short), 100.0 * fixed_fallbacks / total);
    RecordProperty("shortest_fallbacks", std::to_string(shortest_fallbacks));
    RecordProperty("exact_fallbacks", std::to_string(exact_fallbacks));
    RecordProperty("fixed_fallbacks", std::to_string(fixed_fallbacks));
    // Grisu decides the great majority of values by itself.
    EXPECT_LT(shortest_fallbacks * 100, n);
}

}  // namespace
}  // namespace quon::num::flt2dec
