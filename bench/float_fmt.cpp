// Shortest float formatting through the engine ("{}" and "{:e}" into a fixed
// buffer) beside std::to_chars, {fmt}'s format_to, double-conversion's
// ToShortest, dragonbox's to_chars and snprintf("%.17g"), on random f64 bit
// patterns, "short" decimals such as prices, and random f32 values. The
// `_digits` cases time the shortest-digit generators alone: ours (decoding
// and ASCII digits into a buffer), ours up to the binary significand
// (`quon_decimal`), the Grisu-with-Dragon generator it replaced in the
// shortest mode (`quon_grisu`), and dragonbox's to_decimal (a binary
// significand and exponent, ties away from zero as ours).
//
// `_display` against to_chars is not like for like: Display never switches
// to exponent form (1e300 is written with 300 zeros), where to_chars picks
// whichever of fixed and scientific is shorter.
#include <benchmark/benchmark.h>
#include <double-conversion/double-conversion.h>
#include <dragonbox/dragonbox_to_chars.h>
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "base/fmt/fmt.hpp"
#include "base/num/flt2dec/decoder.hpp"
#include "base/num/flt2dec/strategy/grisu.hpp"
#include "base/num/flt2dec/strategy/schubfach.hpp"

namespace {

// The library's own fixed-size buffer, which lends its spare room to the
// renderers (the equivalent of a char pointer for the peers).
using FixedBuffer = quon::fmt::FixedBuffer<512>;

constexpr std::size_t N = 1 << 12;

template <class F>
std::vector<F> random_values() {
    std::mt19937_64 rng(42);
    std::vector<F> v;
    while (v.size() < N) {
        F x;
        if constexpr (sizeof(F) == 8) x = __builtin_bit_cast(double, rng());
        else x = __builtin_bit_cast(float, static_cast<std::uint32_t>(rng()));
        if (std::isfinite(x)) v.push_back(x);
    }
    return v;
}
// Prices: up to six integral digits and two decimals.
std::vector<double> short_values() {
    std::mt19937_64 rng(43);
    std::vector<double> v;
    for (std::size_t i = 0; i < N; ++i) v.push_back(static_cast<double>(rng() % 100000000) / 100.0);
    return v;
}

const std::vector<double>& values(int corpus) {
    static const std::vector<double> random = random_values<double>(), prices = short_values();
    return corpus == 0 ? random : prices;
}
const std::vector<float>& floats() {
    static const std::vector<float> v = random_values<float>();
    return v;
}

template <class F>
const std::vector<F>& corpus_of(int corpus) {
    if constexpr (sizeof(F) == 8) return values(corpus);
    else return floats();
}

template <class F, bool Exp>
void run_quon(benchmark::State& state, int corpus) {
    const auto& v = corpus_of<F>(corpus);
    FixedBuffer out;
    std::size_t i = 0;
    for (auto _ : state) {
        out.clear();
        const F x = v[i++ & (N - 1)];
        if constexpr (Exp) (void)quon::fmt::write(out, quon::fmt::format_args<"{:e}">(x));
        else (void)quon::fmt::write(out, quon::fmt::format_args<"{}">(x));
        benchmark::DoNotOptimize(out.as_str().data());
    }
    state.SetItemsProcessed(state.iterations());
}

template <class F, bool Exp>
void run_to_chars(benchmark::State& state, int corpus) {
    const auto& v = corpus_of<F>(corpus);
    char buf[512];
    std::size_t i = 0;
    for (auto _ : state) {
        const F x = v[i++ & (N - 1)];
        auto r = Exp ? std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific)
                     : std::to_chars(buf, buf + sizeof buf, x);
        benchmark::DoNotOptimize(r.ptr);
    }
    state.SetItemsProcessed(state.iterations());
}

template <class F>
void run_fmt(benchmark::State& state, int corpus) {
    const auto& v = corpus_of<F>(corpus);
    char buf[512];
    std::size_t i = 0;
    for (auto _ : state) {
        auto end = fmt::format_to(buf, "{}", v[i++ & (N - 1)]);
        benchmark::DoNotOptimize(end);
    }
    state.SetItemsProcessed(state.iterations());
}

template <class F, bool Exp>
void run_double_conversion(benchmark::State& state, int corpus) {
    using double_conversion::DoubleToStringConverter;
    const auto& v = corpus_of<F>(corpus);
    const DoubleToStringConverter& conv = DoubleToStringConverter::EcmaScriptConverter();
    char buf[512];
    std::size_t i = 0;
    for (auto _ : state) {
        double_conversion::StringBuilder sb(buf, sizeof buf);
        const F x = v[i++ & (N - 1)];
        if constexpr (Exp) conv.ToExponential(x, -1, &sb);
        else if constexpr (sizeof(F) == 4) conv.ToShortestSingle(x, &sb);
        else conv.ToShortest(x, &sb);
        benchmark::DoNotOptimize(sb.Finalize());
    }
    state.SetItemsProcessed(state.iterations());
}

template <class F>
void run_dragonbox(benchmark::State& state, int corpus) {
    const auto& v = corpus_of<F>(corpus);
    char buf[64];
    std::size_t i = 0;
    for (auto _ : state) {
        char* end = jkj::dragonbox::to_chars(v[i++ & (N - 1)], buf);
        benchmark::DoNotOptimize(end);
    }
    state.SetItemsProcessed(state.iterations());
}

// The digit generators alone: ours, Grisu with the Dragon fall-back (the
// shortest mode's method until Schubfach replaced it), dragonbox's.
template <class F>
void run_digits(benchmark::State& state, int corpus) {
    const auto& v = corpus_of<F>(corpus);
    quon::u8 buf[quon::num::flt2dec::MAX_SIG_DIGITS];
    std::size_t i = 0;
    for (auto _ : state) {
        const auto g = quon::num::flt2dec::strategy::schubfach::format_shortest(v[i++ & (N - 1)], buf);
        benchmark::DoNotOptimize(g.len);
        benchmark::DoNotOptimize(g.exp);
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(state.iterations());
}

// Ours up to the binary significand and exponent, the form dragonbox's
// to_decimal returns.
template <class F>
void run_decimal(benchmark::State& state, int corpus) {
    const auto& v = corpus_of<F>(corpus);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto d = quon::num::flt2dec::strategy::schubfach::to_decimal(v[i++ & (N - 1)]);
        benchmark::DoNotOptimize(d.significand);
        benchmark::DoNotOptimize(d.exponent);
    }
    state.SetItemsProcessed(state.iterations());
}

template <class F>
void run_digits_grisu(benchmark::State& state, int corpus) {
    namespace flt2dec = quon::num::flt2dec;
    const auto& v = corpus_of<F>(corpus);
    quon::u8 buf[flt2dec::MAX_SIG_DIGITS];
    std::size_t i = 0;
    for (auto _ : state) {
        const flt2dec::DecodedFloat d = flt2dec::decode(v[i++ & (N - 1)]);
        const flt2dec::Digits g = flt2dec::strategy::grisu::format_shortest(d.full.finite, quon::Slice<quon::u8>(buf));
        benchmark::DoNotOptimize(g.len);
        benchmark::DoNotOptimize(g.exp);
        benchmark::DoNotOptimize(buf);
    }
    state.SetItemsProcessed(state.iterations());
}

template <class F>
void run_digits_dragonbox(benchmark::State& state, int corpus) {
    namespace policy = jkj::dragonbox::policy;
    const auto& v = corpus_of<F>(corpus);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto d = jkj::dragonbox::to_decimal(v[i++ & (N - 1)], policy::sign::ignore,
                                                  policy::binary_to_decimal_rounding::away_from_zero);
        benchmark::DoNotOptimize(d.significand);
        benchmark::DoNotOptimize(d.exponent);
    }
    state.SetItemsProcessed(state.iterations());
}

template <class F>
void run_snprintf(benchmark::State& state, int corpus) {
    const auto& v = corpus_of<F>(corpus);
    char buf[512];
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(v[i++ & (N - 1)])));
    }
    state.SetItemsProcessed(state.iterations());
}

void register_all() {
    struct Corpus {
        const char* name;
        int id;
    };
    for (Corpus c : {Corpus{"f64_random", 0}, Corpus{"f64_prices", 1}}) {
        const std::string d = std::string(c.name) + "_display/", e = std::string(c.name) + "_exp/",
                          g = std::string(c.name) + "_digits/";
        benchmark::RegisterBenchmark((d + "quon").c_str(), run_quon<double, false>, c.id);
        // Not like for like on random values: to_chars switches to exponent
        // form where that is shorter, Display never does.
        benchmark::RegisterBenchmark((d + "to_chars").c_str(), run_to_chars<double, false>, c.id);
        benchmark::RegisterBenchmark((d + "fmt").c_str(), run_fmt<double>, c.id);
        benchmark::RegisterBenchmark((d + "double_conversion").c_str(), run_double_conversion<double, false>, c.id);
        benchmark::RegisterBenchmark((d + "snprintf").c_str(), run_snprintf<double>, c.id);
        benchmark::RegisterBenchmark((e + "quon").c_str(), run_quon<double, true>, c.id);
        benchmark::RegisterBenchmark((e + "to_chars").c_str(), run_to_chars<double, true>, c.id);
        benchmark::RegisterBenchmark((e + "double_conversion").c_str(), run_double_conversion<double, true>, c.id);
        benchmark::RegisterBenchmark((e + "dragonbox").c_str(), run_dragonbox<double>, c.id);
        benchmark::RegisterBenchmark((g + "quon").c_str(), run_digits<double>, c.id);
        benchmark::RegisterBenchmark((g + "quon_grisu").c_str(), run_digits_grisu<double>, c.id);
        benchmark::RegisterBenchmark((g + "quon_decimal").c_str(), run_decimal<double>, c.id);
        benchmark::RegisterBenchmark((g + "dragonbox").c_str(), run_digits_dragonbox<double>, c.id);
    }
    benchmark::RegisterBenchmark("f32_random_display/quon", run_quon<float, false>, 0);
    benchmark::RegisterBenchmark("f32_random_display/to_chars", run_to_chars<float, false>, 0);
    benchmark::RegisterBenchmark("f32_random_display/fmt", run_fmt<float>, 0);
    benchmark::RegisterBenchmark("f32_random_display/double_conversion", run_double_conversion<float, false>, 0);
    benchmark::RegisterBenchmark("f32_random_display/snprintf", run_snprintf<float>, 0);
    benchmark::RegisterBenchmark("f32_random_exp/quon", run_quon<float, true>, 0);
    benchmark::RegisterBenchmark("f32_random_exp/to_chars", run_to_chars<float, true>, 0);
    benchmark::RegisterBenchmark("f32_random_exp/dragonbox", run_dragonbox<float>, 0);
    benchmark::RegisterBenchmark("f32_random_digits/quon", run_digits<float>, 0);
    benchmark::RegisterBenchmark("f32_random_digits/quon_grisu", run_digits_grisu<float>, 0);
    benchmark::RegisterBenchmark("f32_random_digits/quon_decimal", run_decimal<float>, 0);
    benchmark::RegisterBenchmark("f32_random_digits/dragonbox", run_digits_dragonbox<float>, 0);
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
