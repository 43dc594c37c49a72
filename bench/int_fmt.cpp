// `{}` of u32, u64, i64 and u128 through the formatting engine into a
// fixed-size buffer, beside {fmt}'s format_to and std::to_chars. Every
// implementation formats the same 1024 values, spread evenly over the digit
// counts of the type.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <charconv>
#include <random>
#include <vector>

#include "base/fmt/fmt.hpp"

namespace {

using quon::u128;
using quon::usize;

// The sink is the library's own fixed-size buffer, which lends its spare
// room, so the digits are stored once, in place: the equivalent of {fmt}
// writing through a char pointer.
using FixedBuffer = quon::fmt::FixedBuffer<64>;

constexpr usize kCount = 1024;

// Values whose decimal lengths are uniform over 1..max digits, with random
// signs for signed types.
template <class T>
std::vector<T> inputs() {
    std::mt19937_64 rng(42);
    std::vector<T> out;
    const int max_digits = sizeof(T) == 4 ? 10 : sizeof(T) == 8 ? (quon::num::is_signed<T> ? 19 : 20) : 39;
    for (usize i = 0; i < kCount; ++i) {
        const int digits = 1 + static_cast<int>(rng() % static_cast<unsigned>(max_digits));
        u128 v = 0;
        for (int d = 0; d < digits; ++d) v = v * 10 + (d == 0 ? 1 + rng() % 9 : rng() % 10);
        if (v > static_cast<u128>(quon::num::MAX<T>)) v /= 10;  // stay within the type's range
        T t = static_cast<T>(v);
        if constexpr (quon::num::is_signed<T>)
            if (rng() & 1) t = static_cast<T>(-t);
        out.push_back(t);
    }
    return out;
}

template <class T>
void run_quon(benchmark::State& state) {
    const std::vector<T> values = inputs<T>();
    FixedBuffer out;
    usize i = 0;
    for (auto _ : state) {
        out.clear();
        (void)quon::fmt::write(out, quon::fmt::format_args<"{}">(values[i++ % kCount]));
        benchmark::DoNotOptimize(out.as_str().data());
    }
}

template <class T>
void run_fmt(benchmark::State& state) {
    const std::vector<T> values = inputs<T>();
    char buf[64];
    usize i = 0;
    for (auto _ : state) {
        char* end = fmt::format_to(buf, "{}", values[i++ % kCount]);
        benchmark::DoNotOptimize(end);
        benchmark::DoNotOptimize(buf);
    }
}

template <class T>
void run_to_chars(benchmark::State& state) {
    const std::vector<T> values = inputs<T>();
    char buf[64];
    usize i = 0;
    for (auto _ : state) {
        auto r = std::to_chars(buf, buf + sizeof buf, values[i++ % kCount]);
        benchmark::DoNotOptimize(r.ptr);
        benchmark::DoNotOptimize(buf);
    }
}

void u32_quon(benchmark::State& s) { run_quon<quon::u32>(s); }
void u32_fmt(benchmark::State& s) { run_fmt<quon::u32>(s); }
void u32_to_chars(benchmark::State& s) { run_to_chars<quon::u32>(s); }
void u64_quon(benchmark::State& s) { run_quon<quon::u64>(s); }
void u64_fmt(benchmark::State& s) { run_fmt<quon::u64>(s); }
void u64_to_chars(benchmark::State& s) { run_to_chars<quon::u64>(s); }
void i64_quon(benchmark::State& s) { run_quon<quon::i64>(s); }
void i64_fmt(benchmark::State& s) { run_fmt<quon::i64>(s); }
void i64_to_chars(benchmark::State& s) { run_to_chars<quon::i64>(s); }
void u128_quon(benchmark::State& s) { run_quon<u128>(s); }
void u128_fmt(benchmark::State& s) { run_fmt<u128>(s); }

}  // namespace

BENCHMARK(u32_quon)->Name("u32/quon");
BENCHMARK(u32_fmt)->Name("u32/fmt");
BENCHMARK(u32_to_chars)->Name("u32/to_chars");
BENCHMARK(u64_quon)->Name("u64/quon");
BENCHMARK(u64_fmt)->Name("u64/fmt");
BENCHMARK(u64_to_chars)->Name("u64/to_chars");
BENCHMARK(i64_quon)->Name("i64/quon");
BENCHMARK(i64_fmt)->Name("i64/fmt");
BENCHMARK(i64_to_chars)->Name("i64/to_chars");
BENCHMARK(u128_quon)->Name("u128/quon");
BENCHMARK(u128_fmt)->Name("u128/fmt");

BENCHMARK_MAIN();
