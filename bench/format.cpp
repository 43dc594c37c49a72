// Formatting into a new string: `quon::format` into a `String` beside {fmt}'s
// `fmt::format` into a `std::string`, for one integer, a short template and
// the Debug form of a small struct. Both sides allocate their result in every
// iteration and free it at the end of it.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>
#include <string_view>

#include "base/fmt/fmt.hpp"
#include "heap/fmt/format.hpp"

namespace {

struct Point {
    int x;
    int y;
    std::string_view label;
};

constexpr int kValues[] = {7, 4096, -31, 1234567, 42, -900001, 65535, 3};
constexpr int kCount = sizeof kValues / sizeof kValues[0];

}  // namespace

template <>
struct quon::fmt::Impl<Point, quon::fmt::Debug> {
    static Result fmt(const Point& p, Formatter& f) {
        return f.debug_struct("Point")
            .field("x", p.x)
            .field("y", p.y)
            .field("label", quon::str::from_utf8_unchecked(p.label.data(), p.label.size()))
            .finish();
    }
};

// The same text as the Debug form above: `Point { x: 1, y: 2, label: "a" }`.
template <>
struct fmt::formatter<Point> {
    constexpr auto parse(format_parse_context& ctx) { return ctx.begin(); }
    auto format(const Point& p, format_context& ctx) const {
        return fmt::format_to(ctx.out(), "Point {{ x: {}, y: {}, label: \"{}\" }}", p.x, p.y, p.label);
    }
};

namespace {

void int_quon(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        quon::String s = quon::format<"{}">(kValues[i++ % kCount]);
        benchmark::DoNotOptimize(s.data());
    }
}
void int_fmt(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        std::string s = fmt::format("{}", kValues[i++ % kCount]);
        benchmark::DoNotOptimize(s.data());
    }
}

void short_quon(benchmark::State& state) {
    const quon::str name("widgets");
    int i = 0;
    for (auto _ : state) {
        quon::String s = quon::format<"{}: {} items, {} left">(name, kValues[i % kCount], kValues[(i + 3) % kCount]);
        ++i;
        benchmark::DoNotOptimize(s.data());
    }
}
void short_fmt(benchmark::State& state) {
    const std::string_view name("widgets");
    int i = 0;
    for (auto _ : state) {
        std::string s = fmt::format("{}: {} items, {} left", name, kValues[i % kCount], kValues[(i + 3) % kCount]);
        ++i;
        benchmark::DoNotOptimize(s.data());
    }
}

void debug_quon(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        const Point p{kValues[i % kCount], kValues[(i + 1) % kCount], "origin"};
        ++i;
        quon::String s = quon::format<"{:?}">(p);
        benchmark::DoNotOptimize(s.data());
    }
}
void debug_fmt(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        const Point p{kValues[i % kCount], kValues[(i + 1) % kCount], "origin"};
        ++i;
        std::string s = fmt::format("{}", p);
        benchmark::DoNotOptimize(s.data());
    }
}

BENCHMARK(int_quon)->Name("format_int/quon");
BENCHMARK(int_fmt)->Name("format_int/fmt");
BENCHMARK(short_quon)->Name("format_short/quon");
BENCHMARK(short_fmt)->Name("format_short/fmt");
BENCHMARK(debug_quon)->Name("format_debug_struct/quon");
BENCHMARK(debug_fmt)->Name("format_debug_struct/fmt");

}  // namespace

BENCHMARK_MAIN();
