// Integer parsing beside std::from_chars and strtoull/strtoll. Every
// implementation parses the same 1024 texts per case:
//   u64, i64, u32: decimal texts with lengths spread evenly over the type's
//                  digit counts (random signs for i64);
//   u64_short:     1 to 4 digits;  u64_long: 17 to 20 digits;
//   u64_hex:       radix 16, 1 to 16 digits.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/num/from_str_radix.hpp"

namespace {

using quon::usize;

// The timed loops index with `i++ % kCount`, so texts() has to return exactly this many entries.
constexpr usize kCount = 1024;

// Draws a digit count first and then a value of that length, since uniform values would give
// almost only the longest texts. The fixed seed repeats the same list on each run. At least one
// length in the range needs a value within max, or the loop never ends.
std::vector<std::string> texts(int min_digits, int max_digits, int radix, bool signs, quon::u64 max) {
    std::mt19937_64 rng(99);
    std::vector<std::string> out;
    while (out.size() < kCount) {
        const int n = min_digits + static_cast<int>(rng() % static_cast<unsigned>(max_digits - min_digits + 1));
        // Wider than 64 bits because 20 decimal digits give lo = 10^19 and lo * radix = 10^20,
        // beyond u64. Three digits span 100 to 999; ten digits under the u32 limit span 1000000000
        // to 4294967295. Zero is never drawn, as lo starts at 1.
        quon::u128 lo = 1;
        for (int i = 1; i < n; ++i) lo *= static_cast<unsigned>(radix);
        const quon::u128 hi = lo * static_cast<unsigned>(radix) - 1 < max ? lo * static_cast<unsigned>(radix) - 1 : max;
        if (lo > hi) continue;
        const quon::u64 v = static_cast<quon::u64>(lo + static_cast<quon::u128>(rng()) % (hi - lo + 1));
        char buf[32];
        // to_chars writes no terminator, so the string is bounded by the end pointer it returns.
        std::string s(buf, std::to_chars(buf, buf + sizeof buf, v, radix).ptr);
        // The i64 case caps the magnitude at 2^63 - 1, so the negated text still fits.
        if (signs && (rng() & 1)) s.insert(s.begin(), '-');
        out.push_back(s);
    }
    return out;
}

struct Case {
    std::vector<std::string> inputs;
    int radix;
};
// Each list is built on the first call, while the benchmark's argument is evaluated and before its
// timed loop starts; the three implementations then share it.
const Case& u64_case() { static const Case c{texts(1, 20, 10, false, ~0ull), 10}; return c; }
const Case& i64_case() { static const Case c{texts(1, 19, 10, true, 0x7FFFFFFFFFFFFFFFull), 10}; return c; }
const Case& u32_case() { static const Case c{texts(1, 10, 10, false, 0xFFFFFFFFull), 10}; return c; }
const Case& short_case() { static const Case c{texts(1, 4, 10, false, ~0ull), 10}; return c; }
const Case& long_case() { static const Case c{texts(17, 20, 10, false, ~0ull), 10}; return c; }
const Case& hex_case() { static const Case c{texts(1, 16, 16, false, ~0ull), 16}; return c; }

template <class T>
void run_quon(benchmark::State& state, const Case& c) {
    usize i = 0;
    for (auto _ : state) {
        const std::string& s = c.inputs[i++ % kCount];
        const quon::str text = quon::str::from_utf8_unchecked(s.data(), s.size());
        // A radix other than 10 is parsed as 16 here, so a Case may hold only those two.
        auto r = c.radix == 10 ? quon::num::from_str<T>(text) : quon::num::from_str_radix<T>(text, 16);
        benchmark::DoNotOptimize(r);
    }
}
template <class T>
void run_from_chars(benchmark::State& state, const Case& c) {
    usize i = 0;
    for (auto _ : state) {
        const std::string& s = c.inputs[i++ % kCount];
        // from_chars leaves v unwritten on failure; the texts stay within the range of T, so it is
        // set each time.
        T v;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v, c.radix);
        benchmark::DoNotOptimize(v);
        benchmark::DoNotOptimize(r);
    }
}
template <class T>
void run_strtol(benchmark::State& state, const Case& c) {
    usize i = 0;
    for (auto _ : state) {
        const std::string& s = c.inputs[i++ % kCount];
        char* end;
        if constexpr (std::is_signed_v<T>) {
            long long v = std::strtoll(s.c_str(), &end, c.radix);
            benchmark::DoNotOptimize(v);
        } else {
            // u32 texts take this 64-bit path too, without a narrowing or a 32-bit range check.
            unsigned long long v = std::strtoull(s.c_str(), &end, c.radix);
            benchmark::DoNotOptimize(v);
        }
        benchmark::DoNotOptimize(end);
    }
}

// Defines and registers three benchmarks over one input list; make() runs before the timed loop is
// entered.
#define QUON_PARSE_CASE(name, T, make)                                                           \
    void name##_quon(benchmark::State& s) { run_quon<T>(s, make()); }                            \
    void name##_from_chars(benchmark::State& s) { run_from_chars<T>(s, make()); }                \
    void name##_strtol(benchmark::State& s) { run_strtol<T>(s, make()); }                        \
    BENCHMARK(name##_quon)->Name(#name "/quon");                                                 \
    BENCHMARK(name##_from_chars)->Name(#name "/from_chars");                                     \
    BENCHMARK(name##_strtol)->Name(#name "/strtol");

QUON_PARSE_CASE(u64, quon::u64, u64_case)
QUON_PARSE_CASE(i64, quon::i64, i64_case)
QUON_PARSE_CASE(u32, quon::u32, u32_case)
QUON_PARSE_CASE(u64_short, quon::u64, short_case)
QUON_PARSE_CASE(u64_long, quon::u64, long_case)
QUON_PARSE_CASE(u64_hex, quon::u64, hex_case)

}  // namespace

BENCHMARK_MAIN();
