// Differential tests of float parsing against the C library's strtod and
// strtof and against std::from_chars, bit for bit, on generated inputs: random
// values printed shortest and with 17 to 40 digits, exact halfway points
// between neighbours and texts just above and below them, 800-digit texts,
// subnormals, the overflow and underflow boundaries, and exponents far out
// of range. Sample sizes fit CI; QUON_LONG_TESTS=1 runs 10^7 inputs.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "base/num/dec2flt/dec2flt.hpp"
#include "support/long_tests.hpp"

namespace quon::num::dec2flt {
namespace {

using test::cases;

template <class F>
u64 bits_of(F v) {
    if constexpr (sizeof(F) == 8) return __builtin_bit_cast(u64, v);
    else return __builtin_bit_cast(u32, v);
}

// Checks one text against both references; returns false on a mismatch.
template <class F>
bool agrees(const std::string& text, std::string* report) {
    auto ours = from_str<F>(str::from_utf8_unchecked(text.data(), text.size()));
    if (ours.is_err()) {
        *report = "rejected";
        return false;
    }
    const F reference = sizeof(F) == 8 ? static_cast<F>(std::strtod(text.c_str(), nullptr))
                                       : static_cast<F>(std::strtof(text.c_str(), nullptr));
    if (bits_of(ours.value()) != bits_of(reference)) {
        char a[64], b[64];
        std::snprintf(a, sizeof a, "%a", static_cast<double>(ours.value()));
        std::snprintf(b, sizeof b, "%a", static_cast<double>(reference));
        *report = std::string("ours ") + a + ", strtod " + b;
        return false;
    }
    // from_chars takes no leading '+'; out of range it reports an error
    // instead of the infinity or zero.
    const char* start = text.c_str() + (text[0] == '+');
    F fc{};
    const auto r = std::from_chars(start, text.c_str() + text.size(), fc);
    if (r.ec == std::errc()) {
        if (bits_of(fc) != bits_of(ours.value())) {
            *report = "from_chars differs";
            return false;
        }
    } else if (r.ec == std::errc::result_out_of_range) {
        const F a = std::fabs(ours.value());
        if (!(a == 0 || std::isinf(a) || a < std::numeric_limits<F>::min())) {
            *report = "from_chars out of range";
            return false;
        }
    } else {
        *report = "from_chars rejected";
        return false;
    }
    return true;
}

struct Tally {
    u64 checked = 0, failed = 0;
    template <class F>
    void check(const std::string& text) {
        ++checked;
        std::string report;
        if (!agrees<F>(text, &report) && ++failed <= 10) ADD_FAILURE() << text << ": " << report;
    }
};

double random_double(std::mt19937_64& rng) {
    for (;;) {
        const double v = __builtin_bit_cast(double, rng());
        if (std::isfinite(v)) return v;
    }
}
float random_float(std::mt19937_64& rng) {
    for (;;) {
        const float v = __builtin_bit_cast(float, static_cast<u32>(rng()));
        if (std::isfinite(v)) return v;
    }
}

template <class F>
std::string shortest(F v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
std::string digits_e(long double v, int prec) {
    char buf[1100];
    std::snprintf(buf, sizeof buf, "%.*Le", prec, v);
    return buf;
}

TEST(Dec2fltDiff, RandomValuesShortestAndLong) {
    std::mt19937_64 rng(11);
    Tally t;
    const u64 n = cases(150000, 5000000);
    for (u64 i = 0; i < n; ++i) {
        const double v = random_double(rng);
        t.check<double>(shortest(v));
        t.check<double>(digits_e(v, 16 + static_cast<int>(rng() % 24)));  // 17 to 40 digits
        const float f = random_float(rng);
        t.check<float>(shortest(f));
        t.check<float>(digits_e(f, 8 + static_cast<int>(rng() % 32)));
        if (i % 4 == 0) {
            // Short decimals such as prices, and integers.
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s%llu.%02llu", (rng() & 1) ? "-" : "+",
                          static_cast<unsigned long long>(rng() % 100000), static_cast<unsigned long long>(rng() % 100));
            t.check<double>(buf);
            t.check<float>(buf);
            std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(rng() >> (rng() % 64)));
            t.check<double>(buf);
        }
    }
    EXPECT_EQ(t.failed, 0u) << "of " << t.checked;
}

// The exact decimal expansion of the point halfway between v and the next
// float up (every such point is exact in long double), without trailing zeros.
template <class F>
std::string halfway(F v) {
    const F next = std::nextafter(v, std::numeric_limits<F>::infinity());
    const long double h = (static_cast<long double>(v) + static_cast<long double>(next)) / 2;
    std::string s = digits_e(h, 800);
    const usize e = s.find('e');
    std::string mant = s.substr(0, e), exp = s.substr(e);
    while (mant.back() == '0') mant.pop_back();
    if (mant.back() == '.') mant.pop_back();
    return mant + exp;
}

// The same text with `extra` inserted before the exponent.
std::string with_digits(const std::string& s, const std::string& extra) {
    const usize e = s.find('e');
    std::string mant = s.substr(0, e);
    if (mant.find('.') == std::string::npos) mant += '.';
    return mant + extra + s.substr(e);
}

template <class F>
void check_halfway_family(Tally& t, F v, std::mt19937_64& rng) {
    const std::string h = halfway(v);
    t.check<F>(h);                        // exactly halfway: ties to even
    t.check<F>(with_digits(h, "1"));      // just above
    t.check<F>(with_digits(h, std::string(rng() % 40, '0') + "1"));
    // Just below: the expansion cut short (its last digit is non-zero).
    const usize e = h.find('e');
    if (e > 3) t.check<F>(h.substr(0, e - 1 - rng() % 2) + h.substr(e));
    // Padded to 800 digits, exactly and with a last 1.
    const usize len = e - 1;
    if (len < 798) {
        t.check<F>(with_digits(h, std::string(798 - len, '0')));
        t.check<F>(with_digits(h, std::string(797 - len, '0') + "1"));
    }
}

TEST(Dec2fltDiff, HalfwayPoints) {
    std::mt19937_64 rng(12);
    Tally t;
    const u64 n = cases(8000, 1000000);
    for (u64 i = 0; i < n; ++i) {
        const double v = std::fabs(random_double(rng));
        if (v < DBL_MAX) check_halfway_family(t, v, rng);
        const float f = std::fabs(random_float(rng));
        if (f < FLT_MAX) check_halfway_family(t, f, rng);
        // Subnormal neighbours.
        const double s = __builtin_bit_cast(double, rng() & 0x000FFFFFFFFFFFFFull);
        check_halfway_family(t, s, rng);
        const float sf = __builtin_bit_cast(float, static_cast<u32>(rng() & 0x7FFFFF));
        check_halfway_family(t, sf, rng);
    }
    // The boundaries: half the smallest subnormal, the largest finite values.
    check_halfway_family(t, 0.0, rng);
    check_halfway_family(t, 0.0f, rng);
    check_halfway_family(t, std::nextafter(DBL_MAX, 0.0), rng);
    check_halfway_family(t, std::nextafter(FLT_MAX, 0.0f), rng);
    check_halfway_family(t, std::nextafter(DBL_MIN, 0.0), rng);
    check_halfway_family(t, DBL_MIN, rng);
    EXPECT_EQ(t.failed, 0u) << "of " << t.checked;
}

TEST(Dec2fltDiff, LongDigitStrings) {
    std::mt19937_64 rng(13);
    Tally t;
    const u64 n = cases(4000, 500000);
    for (u64 i = 0; i < n; ++i) {
        std::string s = (rng() & 1) ? "-" : "";
        const usize point = rng() % 801;
        for (usize d = 0; d < 800; ++d) {
            if (d == point) s += '.';
            // Long runs of zeros and of nines make the hard cases.
            const u64 kind = rng() % 8;
            s += kind == 0 ? '0' : kind == 1 ? '9' : static_cast<char>('0' + rng() % 10);
        }
        const int exp = static_cast<int>(rng() % 1400) - 1100;
        s += "e" + std::to_string(exp);
        t.check<double>(s);
        if (i % 4 == 0) t.check<float>(s);
        // Leading zeros before the digits.
        t.check<double>("000000000000000000000000000000" + s.substr(s[0] == '-'));
    }
    EXPECT_EQ(t.failed, 0u) << "of " << t.checked;
}

TEST(Dec2fltDiff, RangeBoundariesAndFarExponents) {
    std::mt19937_64 rng(14);
    Tally t;
    const u64 n = cases(30000, 1000000);
    for (u64 i = 0; i < n; ++i) {
        // Values around the top and bottom of both types.
        char buf[128];
        std::snprintf(buf, sizeof buf, "%.*fe308", static_cast<int>(rng() % 20),
                      1.0 + static_cast<double>(rng() % 1000000) / 1000000.0);
        t.check<double>(buf);
        std::snprintf(buf, sizeof buf, "%.*fe-%d", static_cast<int>(rng() % 20),
                      1.0 + static_cast<double>(rng() % 1000000) / 100000.0, 320 + static_cast<int>(rng() % 10));
        t.check<double>(buf);
        std::snprintf(buf, sizeof buf, "%.*fe38", static_cast<int>(rng() % 12),
                      3.0 + static_cast<double>(rng() % 1000000) / 2000000.0);
        t.check<float>(buf);
        std::snprintf(buf, sizeof buf, "%.*fe-%d", static_cast<int>(rng() % 12),
                      1.0 + static_cast<double>(rng() % 1000000) / 100000.0, 44 + static_cast<int>(rng() % 4));
        t.check<float>(buf);
        // Exponents far out of range, with mantissas of every length.
        const int far = static_cast<int>(rng() % 100000);
        std::snprintf(buf, sizeof buf, "%llu.%llue%s%d", static_cast<unsigned long long>(rng() % 1000),
                      static_cast<unsigned long long>(rng()), (rng() & 1) ? "-" : "+", far);
        t.check<double>(buf);
        t.check<float>(buf);
        std::snprintf(buf, sizeof buf, "0.%018llue%d", static_cast<unsigned long long>(rng() % 1000000000000000000ull),
                      static_cast<int>(rng() % 700) - 350);
        t.check<double>(buf);
    }
    // Subnormals printed every way.
    for (u64 i = 0; i < n; ++i) {
        const double s = __builtin_bit_cast(double, rng() & 0x000FFFFFFFFFFFFFull);
        t.check<double>(shortest(s));
        t.check<double>(digits_e(s, static_cast<int>(rng() % 40)));
        const float sf = __builtin_bit_cast(float, static_cast<u32>(rng() & 0x7FFFFF));
        t.check<float>(shortest(sf));
    }
    EXPECT_EQ(t.failed, 0u) << "of " << t.checked;
}

}  // namespace
}  // namespace quon::num::dec2flt
