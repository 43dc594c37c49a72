// The panic runtime against the C++ runtime's own exceptions:
//   unwind_10      - a panic with a static message (and an empty custom
//                    hook) caught 10 frames up, each frame holding an object
//                    with a destructor; the peer throws and catches an int
//                    through the same frames;
//   catch_no_panic - catch_unwind around a call (through a function
//                    pointer) that returns; the peer is try/catch (...)
//                    around the same call;
//   panicking      - panicking() while nothing panics, against
//                    std::uncaught_exceptions().
// Names are `<case>/<implementation>`.
#include <benchmark/benchmark.h>

#include <exception>

#include "base/panicking/entry.hpp"
#include "hosted/panic/mod.hpp"

namespace {

// What each frame's destructor touches, so that the cleanups stay.
volatile int DROPS = 0;

struct Droppable {
    ~Droppable() { DROPS = DROPS + 1; }
};

template <int N>
[[gnu::noinline]] int quon_frames(int x) {
    Droppable d;
    if constexpr (N == 0) {
        if (x >= 0) quon::panicking::panic("static message");
        return x;
    } else {
        return quon_frames<N - 1>(x) + 1;
    }
}

template <int N>
[[gnu::noinline]] int cxx_frames(int x) {
    Droppable d;
    if constexpr (N == 0) {
        if (x >= 0) throw 1;
        return x;
    } else {
        return cxx_frames<N - 1>(x) + 1;
    }
}

void unwind_10_quon(benchmark::State& state) {
    quon::panic::set_hook(quon::panic::Hook::new_([](const quon::PanicInfo&) {}));
    int x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        auto r = quon::panic::catch_unwind([&] { return quon_frames<9>(x); });
        benchmark::DoNotOptimize(r.is_err());
    }
    (void)quon::panic::take_hook();
}

void unwind_10_cxx(benchmark::State& state) {
    int x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
        bool caught = false;
        try {
            benchmark::DoNotOptimize(cxx_frames<9>(x));
        } catch (int) {
            caught = true;
        }
        benchmark::DoNotOptimize(caught);
    }
}

[[gnu::noinline]] int returns(int x) { return x + 1; }
int (*volatile RETURNS)(int) = &returns;

void catch_no_panic_quon(benchmark::State& state) {
    int x = 0;
    for (auto _ : state) {
        int (*f)(int) = RETURNS;
        auto r = quon::panic::catch_unwind([&] { return f(x); });
        x = r.value() & 0xFF;
        benchmark::DoNotOptimize(x);
    }
}

void catch_no_panic_cxx(benchmark::State& state) {
    int x = 0;
    for (auto _ : state) {
        int (*f)(int) = RETURNS;
        int r = 0;
        try {
            r = f(x);
        } catch (...) {
            r = -1;
        }
        x = r & 0xFF;
        benchmark::DoNotOptimize(x);
    }
}

void panicking_quon(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quon::panicking::panicking());
}

void panicking_cxx(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(std::uncaught_exceptions());
}

}  // namespace

BENCHMARK(unwind_10_quon)->Name("unwind_10/quon");
BENCHMARK(unwind_10_cxx)->Name("unwind_10/cxx");
BENCHMARK(catch_no_panic_quon)->Name("catch_no_panic/quon");
BENCHMARK(catch_no_panic_cxx)->Name("catch_no_panic/cxx");
BENCHMARK(panicking_quon)->Name("panicking/quon");
BENCHMARK(panicking_cxx)->Name("panicking/cxx");

BENCHMARK_MAIN();
