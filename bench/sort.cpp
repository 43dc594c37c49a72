// Slice sorting against std::sort, std::stable_sort and the reference
// pattern-defeating quicksort, on the same inputs.
//
// Inputs: 10^6 u64, 10^6 (u64 key, u64 payload) pairs ordered by key, and
// 10^5 short strings; each random, sorted, reversed, sorted with 1% random
// elements appended, and few-unique (16 distinct keys). Each iteration sorts
// a fresh copy; the copy is not timed.
//
// On a shared virtual machine a core's speed per cycle changes with the load
// beside it, by up to 1.4x for seconds at a time, with the same instruction
// and branch-miss counts; compare medians of interleaved repetitions
// (--benchmark_enable_random_interleaving) over more than one run.
#include <benchmark/benchmark.h>

#include <pdqsort.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/slice/sort.hpp"
#if __has_include("heap/slice/stable_sort.hpp")
#include "heap/slice/stable_sort.hpp"
#define HAVE_STABLE 1
#endif

namespace {

using quon::u64;
using quon::usize;
using Pair = std::pair<u64, u64>;

enum class Shape { Random, Sorted, Reversed, SortedTail, FewUnique };
const char* shape_name(Shape s) {
    switch (s) {
        case Shape::Random: return "random";
        case Shape::Sorted: return "sorted";
        case Shape::Reversed: return "reversed";
        case Shape::SortedTail: return "sorted_1pct";
        case Shape::FewUnique: return "few_unique";
    }
    return "";
}

std::vector<u64> keys(Shape shape, usize n) {
    std::mt19937_64 rng(42);
    std::vector<u64> v(n);
    for (usize i = 0; i < n; ++i) v[i] = rng();
    switch (shape) {
        case Shape::Random: break;
        case Shape::Sorted: std::sort(v.begin(), v.end()); break;
        case Shape::Reversed: std::sort(v.begin(), v.end(), std::greater<>()); break;
        case Shape::SortedTail: std::sort(v.begin(), v.end() - static_cast<long>(n / 100)); break;
        case Shape::FewUnique:
            for (u64& x : v) x %= 16;
            break;
    }
    return v;
}

template <class T>
T element(u64 key, usize i);
template <>
u64 element<u64>(u64 key, usize) {
    return key;
}
template <>
Pair element<Pair>(u64 key, usize i) {
    return {key, i};
}
template <>
std::string element<std::string>(u64 key, usize) {
    // 8 to 15 characters; the key's order is the string's order.
    std::string s(8 + key % 8, 'a');
    for (usize k = 0; k < 8; ++k) s[k] = static_cast<char>('a' + (key >> (60 - 4 * k)) % 16);
    return s;
}

template <class T>
struct Less {
    bool operator()(const T& a, const T& b) const { return a < b; }
};
template <>
struct Less<Pair> {
    bool operator()(const Pair& a, const Pair& b) const { return a.first < b.first; }
};

enum class Impl { Quon, QuonStable, Std, StdStable, Pdq };

template <class T>
void run(benchmark::State& state, Shape shape, usize n, Impl impl) {
    std::vector<u64> k = keys(shape, n);
    std::vector<T> input;
    input.reserve(n);
    for (usize i = 0; i < n; ++i) input.push_back(element<T>(k[i], i));
    std::vector<T> v;
    Less<T> less;
    for (auto _ : state) {
        state.PauseTiming();
        v = input;
        state.ResumeTiming();
        switch (impl) {
            case Impl::Quon: quon::slice::sort_unstable_by(quon::Slice<T>(v.data(), v.size()), less); break;
#ifdef HAVE_STABLE
            case Impl::QuonStable: quon::slice::sort_by(quon::Slice<T>(v.data(), v.size()), less); break;
#else
            case Impl::QuonStable: break;
#endif
            case Impl::Std: std::sort(v.begin(), v.end(), less); break;
            case Impl::StdStable: std::stable_sort(v.begin(), v.end(), less); break;
            case Impl::Pdq:
                // The reference's fastest form for cheap comparisons (which it
                // picks itself for arithmetic types), its default for strings.
                if constexpr (std::is_same_v<T, std::string>)
                    pdqsort(v.begin(), v.end(), less);
                else
                    pdqsort_branchless(v.begin(), v.end(), less);
                break;
        }
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}

template <class T>
void register_type(const char* type, usize n) {
    const Shape shapes[] = {Shape::Random, Shape::Sorted, Shape::Reversed, Shape::SortedTail, Shape::FewUnique};
    for (Shape s : shapes) {
        std::string unstable = std::string(type) + "_" + shape_name(s);
        std::string stable = unstable + "_stable";
        auto reg = [&](const std::string& name, Impl impl) {
            benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) { run<T>(st, s, n, impl); })
                ->Unit(benchmark::kMillisecond);
        };
        reg(unstable + "/quon", Impl::Quon);
        reg(unstable + "/pdqsort", Impl::Pdq);
        reg(unstable + "/std", Impl::Std);
#ifdef HAVE_STABLE
        reg(stable + "/quon", Impl::QuonStable);
#endif
        reg(stable + "/std", Impl::StdStable);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_type<u64>("u64", 1000000);
    register_type<Pair>("pair", 1000000);
    register_type<std::string>("string", 100000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
