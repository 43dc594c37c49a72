// Threads: spawning and joining an empty function, a completed one-time
// initialisation, and a park/unpark ping-pong between two threads, each
// beside its peers.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>

#include <benchmark/benchmark.h>

#include "hosted/sync/once.hpp"
#include "hosted/thread/mod.hpp"

namespace {

using namespace quon;

// ---- spawn and join of an empty function ----

void spawn_join_quon(benchmark::State& state) {
    for (auto _ : state) {
        auto handle = thread::spawn([] {});
        // join is called on an rvalue, so the cast gives the handle up. Passing the outcome to the
        // barrier keeps the result in use.
        benchmark::DoNotOptimize(static_cast<decltype(handle)&&>(handle).join().is_ok());
    }
}

void spawn_join_std(benchmark::State& state) {
    // The temporary must be joined within the statement: destroying a std::thread that is still
    // joinable terminates the process.
    for (auto _ : state) std::thread([] {}).join();
}

void spawn_join_pthread(benchmark::State& state) {
    for (auto _ : state) {
        pthread_t id;
        // A lambda without captures converts to the plain function pointer that pthread_create
        // expects. The null attribute selects default settings.
        pthread_create(&id, nullptr, [](void*) -> void* { return nullptr; }, nullptr);
        pthread_join(id, nullptr);
    }
}

// ---- a completed Once ----

sync::Once QUON_ONCE;
// The flags live at namespace scope because the benchmark library may call a function several
// times while it looks for an iteration count. They stay completed across those calls.
std::once_flag STD_ONCE;
pthread_once_t PTHREAD_ONCE = PTHREAD_ONCE_INIT;
int initialised = 0;

void once_completed_quon(benchmark::State& state) {
    // This untimed call makes sure the initialisation is done, so the loop measures only the path
    // for a completed Once. The closure inside the loop is not run.
    QUON_ONCE.call_once([] { ++initialised; });
    for (auto _ : state) {
        QUON_ONCE.call_once([] { ++initialised; });
        // The compiler must assume that memory has changed, so it cannot reuse the flag it read in
        // the previous iteration.
        benchmark::ClobberMemory();
    }
}

void once_completed_std(benchmark::State& state) {
    std::call_once(STD_ONCE, [] { ++initialised; });
    for (auto _ : state) {
        std::call_once(STD_ONCE, [] { ++initialised; });
        benchmark::ClobberMemory();
    }
}

void once_completed_pthread(benchmark::State& state) {
    pthread_once(&PTHREAD_ONCE, [] { ++initialised; });
    for (auto _ : state) {
        pthread_once(&PTHREAD_ONCE, [] { ++initialised; });
        benchmark::ClobberMemory();
    }
}

// ---- ping-pong: one round trip per iteration ----

void ping_pong_quon(benchmark::State& state) {
    std::atomic<int> turn{0};  // 1: the partner's turn; 0: ours; −1: stop
    // The partner needs a handle to this thread to wake it. It holds me and turn by reference, so
    // both must outlive it.
    const thread::Thread me = thread::current();
    auto partner = thread::spawn([&] {
        for (;;) {
            // The turn is tested again after every return from park, so waking without a change of
            // turn does no harm. The scheme relies on an unpark that comes before the park making
            // that park return at once.
            int t;
            while ((t = turn.load(std::memory_order_acquire)) == 0) thread::park();
            if (t < 0) return;
            // The store comes before the unpark, so the woken thread finds the new turn. Release
            // here pairs with the acquire load in the other thread's loop.
            turn.store(0, std::memory_order_release);
            me.unpark();
        }
    });
    for (auto _ : state) {
        turn.store(1, std::memory_order_release);
        partner.thread().unpark();
        while (turn.load(std::memory_order_acquire) != 0) thread::park();
    }
    // The negative value ends the partner's inner wait and makes it return. The unpark must
    // follow, since the partner may be asleep.
    turn.store(-1, std::memory_order_release);
    partner.thread().unpark();
    static_cast<decltype(partner)&&>(partner).join().unwrap();
}

void ping_pong_std(benchmark::State& state) {
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;
    std::thread partner([&] {
        // The partner takes the lock once for its whole life, and the wait releases it while
        // sleeping. The other thread can therefore set the turn only while the partner is waiting
        // or has not yet locked.
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [&] { return turn != 0; });
            if (turn < 0) return;
            turn = 0;
            cv.notify_one();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(m);
        turn = 1;
        cv.notify_one();
        cv.wait(lock, [&] { return turn == 0; });
    }
    {
        std::lock_guard<std::mutex> lock(m);
        turn = -1;
    }
    cv.notify_one();
    partner.join();
}

}  // namespace

// Most of the work happens in or waits on another thread, so wall-clock time is measured here and
// for the ping-pong. The completed-once cases stay on one thread and use CPU time.
BENCHMARK(spawn_join_quon)->Name("spawn_join/quon")->UseRealTime();
BENCHMARK(spawn_join_std)->Name("spawn_join/std")->UseRealTime();
BENCHMARK(spawn_join_pthread)->Name("spawn_join/pthread")->UseRealTime();
BENCHMARK(once_completed_quon)->Name("once_completed/quon");
BENCHMARK(once_completed_std)->Name("once_completed/std");
BENCHMARK(once_completed_pthread)->Name("once_completed/pthread");
BENCHMARK(ping_pong_quon)->Name("ping_pong/quon")->UseRealTime();
BENCHMARK(ping_pong_std)->Name("ping_pong/std")->UseRealTime();

BENCHMARK_MAIN();
