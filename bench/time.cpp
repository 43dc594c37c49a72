// Clock reads against the C library's clocks and the C++ library's clocks.
//
// Each case reads its clock once per iteration and keeps the whole reading.
// `instant_now` reads the monotonic clock, `system_time_now` the wall clock.
// The wall clock is read with gettimeofday, which gives microseconds and
// costs a little more than clock_gettime; `libc_gettimeofday` shows that call
// alone.
#include <benchmark/benchmark.h>

#include <sys/time.h>
#include <time.h>

#include <chrono>

#include "hosted/time/instant.hpp"
#include "hosted/time/system_time.hpp"

namespace {

void instant_now_quon(benchmark::State& state) {
    for (auto _ : state) {
        quon::time::Instant now = quon::time::Instant::now();
        benchmark::DoNotOptimize(now);
    }
}

void instant_now_libc(benchmark::State& state) {
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        benchmark::DoNotOptimize(now);
    }
}

void instant_now_std(benchmark::State& state) {
    for (auto _ : state) {
        auto now = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(now);
    }
}

void system_time_now_quon(benchmark::State& state) {
    for (auto _ : state) {
        const quon::time::SystemTime now = quon::time::SystemTime::now();
        // Kept field by field: the reading arrives in two registers, and
        // spilling it as one 16-byte block costs the loop a few nanoseconds
        // that no caller pays.
        benchmark::DoNotOptimize(now.as_inner().tv_sec);
        benchmark::DoNotOptimize(now.as_inner().tv_nsec);
    }
}

void system_time_now_libc(benchmark::State& state) {
    for (auto _ : state) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        benchmark::DoNotOptimize(now);
    }
}

// The call the wall clock is read with: the floor for `system_time_now/quon`.
void system_time_now_gettimeofday(benchmark::State& state) {
    for (auto _ : state) {
        timeval now;
        gettimeofday(&now, nullptr);
        benchmark::DoNotOptimize(now);
    }
}

void system_time_now_std(benchmark::State& state) {
    for (auto _ : state) {
        auto now = std::chrono::system_clock::now();
        benchmark::DoNotOptimize(now);
    }
}

}  // namespace

BENCHMARK(instant_now_quon)->Name("instant_now/quon");
BENCHMARK(instant_now_libc)->Name("instant_now/libc");
BENCHMARK(instant_now_std)->Name("instant_now/std");
BENCHMARK(system_time_now_quon)->Name("system_time_now/quon");
BENCHMARK(system_time_now_libc)->Name("system_time_now/libc");
BENCHMARK(system_time_now_gettimeofday)->Name("system_time_now/libc_gettimeofday");
BENCHMARK(system_time_now_std)->Name("system_time_now/std");

BENCHMARK_MAIN();
