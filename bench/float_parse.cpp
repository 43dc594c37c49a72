// Float parsing beside fast_float, std::from_chars and strtod, on the texts of
// the formatting corpora: random f64 bit patterns printed shortest, "short"
// decimals such as prices, random f32 values printed shortest, and f64 values
// printed with 20 digits.
#include <benchmark/benchmark.h>
#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/num/dec2flt/dec2flt.hpp"

namespace {

// A power of two, because the benchmarks pick a text with `i++ & (N - 1)`: index 4095 is followed
// by 4096 & 4095 = 0, which restarts the corpus without a division.
constexpr std::size_t N = 1 << 12;

// Each corpus has its own fixed seed, so a run always draws the same bits. The loop is bounded by
// the size of `v`, not by the number of draws: a NaN or an infinity is skipped and drawn again,
// and the result holds exactly N texts.
std::vector<std::string> corpus(int which) {
    std::mt19937_64 rng(42 + which);
    std::vector<std::string> v;
    char buf[64];
    while (v.size() < N) {
        if (which == 0 || which == 3) {
            const double x = __builtin_bit_cast(double, rng());
            if (!std::isfinite(x)) continue;
            if (which == 0) {
                // to_chars writes no terminating NUL, so the string is built from the start of
                // `buf` up to `r.ptr`.
                auto r = std::to_chars(buf, buf + sizeof buf, x);
                v.emplace_back(buf, r.ptr);
            } else {
                // One digit before the point and 19 after it make the 20 significant digits, more
                // than the 17 that are enough to identify any double.
                std::snprintf(buf, sizeof buf, "%.19e", x);
                v.emplace_back(buf);
            }
        } else if (which == 1) {
            // `%02llu` keeps the cents two digits wide: a remainder of 5 gives "05", so 12 and 5
            // print as 12.05 and not 12.5.
            std::snprintf(buf, sizeof buf, "%llu.%02llu", static_cast<unsigned long long>(rng() % 1000000),
                          static_cast<unsigned long long>(rng() % 100));
            v.emplace_back(buf);
        } else {
            const float x = __builtin_bit_cast(float, static_cast<std::uint32_t>(rng()));
            if (!std::isfinite(x)) continue;
            auto r = std::to_chars(buf, buf + sizeof buf, x);
            v.emplace_back(buf, r.ptr);
        }
    }
    return v;
}

// The first call builds all four corpora, whichever one was asked for. The runners call this ahead
// of their timed loops, so that work is not measured. `which` must lie in 0 to 3.
const std::vector<std::string>& texts(int which) {
    static const std::vector<std::string> c[4] = {corpus(0), corpus(1), corpus(2), corpus(3)};
    return c[which];
}

template <class F>
void run_quon(benchmark::State& state, int which) {
    const auto& t = texts(which);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& s = t[i++ & (N - 1)];
        // The unchecked conversion relies on the corpora being plain ASCII, which is valid UTF-8.
        auto r = quon::num::dec2flt::from_str<F>(quon::str::from_utf8_unchecked(s.data(), s.size()));
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
template <class F>
void run_fast_float(benchmark::State& state, int which) {
    const auto& t = texts(which);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& s = t[i++ & (N - 1)];
        F x;
        auto r = fast_float::from_chars(s.data(), s.data() + s.size(), x);
        // Both the status and the parsed value are kept observable, so the compiler cannot drop
        // the parse as unused work.
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations());
}
template <class F>
void run_from_chars(benchmark::State& state, int which) {
    const auto& t = texts(which);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& s = t[i++ & (N - 1)];
        F x;
        auto r = std::from_chars(s.data(), s.data() + s.size(), x);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations());
}
template <class F>
void run_strtod(benchmark::State& state, int which) {
    const auto& t = texts(which);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& s = t[i++ & (N - 1)];
        // strtod takes no length and needs the terminating NUL that c_str() provides. The float
        // corpus goes through strtof, which rounds once, straight to f32.
        if constexpr (sizeof(F) == 8) benchmark::DoNotOptimize(std::strtod(s.c_str(), nullptr));
        else benchmark::DoNotOptimize(std::strtof(s.c_str(), nullptr));
    }
    state.SetItemsProcessed(state.iterations());
}

// `F` has to suit the corpus: it selects the parser's result type, while `which` selects only the
// texts.
template <class F>
void register_corpus(const char* name, int which) {
    const std::string n(name);
    benchmark::RegisterBenchmark((n + "/quon").c_str(), run_quon<F>, which);
    benchmark::RegisterBenchmark((n + "/fast_float").c_str(), run_fast_float<F>, which);
    benchmark::RegisterBenchmark((n + "/from_chars").c_str(), run_from_chars<F>, which);
    benchmark::RegisterBenchmark((n + "/strtod").c_str(), run_strtod<F>, which);
}

}  // namespace

// Registration has to come before RunSpecifiedBenchmarks, which runs only what is registered by
// then.
int main(int argc, char** argv) {
    register_corpus<double>("f64_random_shortest", 0);
    register_corpus<double>("f64_prices", 1);
    register_corpus<float>("f32_random_shortest", 2);
    register_corpus<double>("f64_random_20_digits", 3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
