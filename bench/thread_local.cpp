// Access to an initialised thread-local variable: a `LocalKey` declared with
// the library's macro against a plain C++ `thread_local` of the same trivial
// type. Each iteration reads the variable, adds one and stores it back; the
// memory clobber makes every iteration reach the storage again (and, for the
// key, test its presence word again).
#include <benchmark/benchmark.h>

#include "base/core/types.hpp"
#include "hosted/thread/local.hpp"

namespace {

using quon::u64;

QUON_THREAD_LOCAL(u64, QUON_COUNTER, 0);
thread_local u64 STD_COUNTER = 0;

void local_key_with_quon(benchmark::State& state) {
    QUON_COUNTER.with([](u64& n) { n = 0; });  // initialised before the loop
    for (auto _ : state) {
        const u64 v = QUON_COUNTER.with([](u64& n) { return ++n; });
        benchmark::DoNotOptimize(v);
        benchmark::ClobberMemory();
    }
}

void local_key_with_std(benchmark::State& state) {
    STD_COUNTER = 0;
    for (auto _ : state) {
        const u64 v = ++STD_COUNTER;
        benchmark::DoNotOptimize(v);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(local_key_with_quon)->Name("local_key_with/quon");
BENCHMARK(local_key_with_std)->Name("local_key_with/std");

BENCHMARK_MAIN();
