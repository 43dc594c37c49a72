// Locks and condition variables against the POSIX primitives and the C++
// library's.
//
// Every lock case takes and releases the lock once per iteration and touches
// the guarded counter in between. `mutex_contended` runs two threads on one
// lock and counter. `condvar_pingpong` hands a turn back and forth between the
// benchmark thread and a partner thread: one iteration is one round trip,
// two waits and two notifications.
#include <benchmark/benchmark.h>

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "hosted/sync/condvar.hpp"
#include "hosted/sync/mutex.hpp"
#include "hosted/sync/rwlock.hpp"
#include "hosted/sys_common/remutex.hpp"

namespace {

using quon::u64;

// A normal pthread mutex, as the library makes them.
struct PthreadNormalMutex {
    // The type is set explicitly because PTHREAD_MUTEX_DEFAULT is not required to behave as a
    // normal mutex.
    PthreadNormalMutex() { init(PTHREAD_MUTEX_NORMAL); }
    explicit PthreadNormalMutex(int type) { init(type); }
    ~PthreadNormalMutex() { pthread_mutex_destroy(&m); }
    // The attribute object matters only while pthread_mutex_init reads it. Destroying it
    // afterwards leaves the mutex unaffected.
    void init(int type) {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, type);
        pthread_mutex_init(&m, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    pthread_mutex_t m;
};

// ---- uncontended mutex ----

void mutex_uncontended_quon(benchmark::State& state) {
    quon::sync::Mutex<u64> m(0);
    for (auto _ : state) {
        // The guard lives for one loop pass, so its destructor releases the lock before the next
        // iteration takes it again. Keeping it outside the loop would make the second lock call
        // wait on its own thread.
        auto guard = m.lock().unwrap();
        benchmark::DoNotOptimize(++*guard);
    }
}

void mutex_uncontended_pthread(benchmark::State& state) {
    PthreadNormalMutex m;
    u64 counter = 0;
    for (auto _ : state) {
        // Lock and unlock are written out here, and the counter is a plain local beside the mutex.
        // In the library's case the counter sits inside the mutex and is reached through the
        // guard.
        pthread_mutex_lock(&m.m);
        benchmark::DoNotOptimize(++counter);
        pthread_mutex_unlock(&m.m);
    }
}

void mutex_uncontended_std(benchmark::State& state) {
    std::mutex m;
    u64 counter = 0;
    for (auto _ : state) {
        std::lock_guard<std::mutex> guard(m);
        benchmark::DoNotOptimize(++counter);
    }
}

// ---- two threads on one mutex ----

quon::sync::Mutex<u64>* contended_quon = nullptr;
// The benchmark function runs once in each of the two threads, with separate stacks, so what they
// share has to live at namespace scope.
PthreadNormalMutex* contended_pthread = nullptr;
// This counter and the std one are not reset between runs. Their values are not reported; they
// just give the critical section something to write.
u64 contended_pthread_counter = 0;
std::mutex contended_std;
u64 contended_std_counter = 0;

// Thread 0 alone creates the lock, and the other thread may use the pointer only inside the loop,
// once the start barrier has let both through.
void mutex_contended_quon(benchmark::State& state) {
    if (state.thread_index() == 0) contended_quon = new quon::sync::Mutex<u64>(0);
    // The benchmark library starts the timing only when every thread is here.
    for (auto _ : state) {
        auto guard = contended_quon->lock().unwrap();
        benchmark::DoNotOptimize(++*guard);
    }
    // Leaving the loop is a barrier too: the benchmark library waits for all threads to finish
    // iterating. Without it, thread 0 could delete the lock while the other thread still held it.
    if (state.thread_index() == 0) {
        delete contended_quon;
        contended_quon = nullptr;
    }
}

void mutex_contended_pthread(benchmark::State& state) {
    if (state.thread_index() == 0) contended_pthread = new PthreadNormalMutex();
    for (auto _ : state) {
        pthread_mutex_lock(&contended_pthread->m);
        benchmark::DoNotOptimize(++contended_pthread_counter);
        pthread_mutex_unlock(&contended_pthread->m);
    }
    if (state.thread_index() == 0) {
        delete contended_pthread;
        contended_pthread = nullptr;
    }
}

// A std::mutex at namespace scope is ready before any thread starts, so this case needs no set-up
// or tear-down by thread 0.
void mutex_contended_std(benchmark::State& state) {
    for (auto _ : state) {
        std::lock_guard<std::mutex> guard(contended_std);
        benchmark::DoNotOptimize(++contended_std_counter);
    }
}

// ---- recursive mutex ----

void reentrant_quon(benchmark::State& state) {
    // The lock is taken to a depth of one, so this measures the cost of the ownership bookkeeping
    // without nested locking. The value is read and not changed, in all three recursive cases.
    quon::sys_common::ReentrantMutex<u64> m(0);
    for (auto _ : state) {
        auto guard = m.lock();
        benchmark::DoNotOptimize(*guard);
    }
}

void reentrant_pthread(benchmark::State& state) {
    // The recursive type has to remember its owner and a depth, which the normal type used above
    // does not need.
    PthreadNormalMutex m(PTHREAD_MUTEX_RECURSIVE);
    u64 value = 0;
    for (auto _ : state) {
        pthread_mutex_lock(&m.m);
        benchmark::DoNotOptimize(value);
        pthread_mutex_unlock(&m.m);
    }
}

void reentrant_std(benchmark::State& state) {
    std::recursive_mutex m;
    u64 value = 0;
    for (auto _ : state) {
        std::lock_guard<std::recursive_mutex> guard(m);
        benchmark::DoNotOptimize(value);
    }
}

// ---- reader-writer lock ----

void rwlock_read_quon(benchmark::State& state) {
    // A single thread takes the read lock, so these cases show the cost of entering and leaving
    // with no other reader or writer present.
    quon::sync::RwLock<u64> l(0);
    for (auto _ : state) {
        auto guard = l.read().unwrap();
        benchmark::DoNotOptimize(*guard);
    }
}

void rwlock_read_pthread(benchmark::State& state) {
    pthread_rwlock_t l = PTHREAD_RWLOCK_INITIALIZER;
    u64 value = 0;
    for (auto _ : state) {
        pthread_rwlock_rdlock(&l);
        benchmark::DoNotOptimize(value);
        pthread_rwlock_unlock(&l);
    }
    // The lock is a local, so it is destroyed after the loop, when the last iteration has already
    // unlocked it.
    pthread_rwlock_destroy(&l);
}

void rwlock_read_std(benchmark::State& state) {
    std::shared_mutex l;
    u64 value = 0;
    for (auto _ : state) {
        // shared_lock takes the mutex in shared mode. The write case below uses lock_guard, which
        // takes the same kind of mutex exclusively.
        std::shared_lock<std::shared_mutex> guard(l);
        benchmark::DoNotOptimize(value);
    }
}

void rwlock_write_quon(benchmark::State& state) {
    quon::sync::RwLock<u64> l(0);
    for (auto _ : state) {
        auto guard = l.write().unwrap();
        benchmark::DoNotOptimize(++*guard);
    }
}

void rwlock_write_pthread(benchmark::State& state) {
    pthread_rwlock_t l = PTHREAD_RWLOCK_INITIALIZER;
    u64 value = 0;
    for (auto _ : state) {
        pthread_rwlock_wrlock(&l);
        benchmark::DoNotOptimize(++value);
        pthread_rwlock_unlock(&l);
    }
    pthread_rwlock_destroy(&l);
}

void rwlock_write_std(benchmark::State& state) {
    std::shared_mutex l;
    u64 value = 0;
    for (auto _ : state) {
        std::lock_guard<std::shared_mutex> guard(l);
        benchmark::DoNotOptimize(++value);
    }
}

// ---- condition-variable ping-pong ----

// The turn: 0 the benchmark thread's, 1 the partner's, 2 stop.
void condvar_pingpong_quon(benchmark::State& state) {
    // One condition variable serves both directions. With two threads, the one that notifies is
    // awake, so notify_one can reach no waiter but the other.
    quon::sync::Mutex<int> turn(0);
    quon::sync::Condvar cv;
    std::thread partner([&] {
        for (;;) {
            // wait_while consumes the guard and hands it back with the lock held. Its predicate
            // says when to keep waiting, so the partner sleeps while the turn is 0 and goes on at
            // 1 or 2.
            auto guard = cv.wait_while(turn.lock().unwrap(), [](int& t) { return t == 0; }).unwrap();
            if (*guard == 2) return;
            *guard = 0;
            // The guard is still alive here, so the woken thread cannot proceed until this loop
            // pass ends and releases the lock.
            cv.notify_one();
        }
    });
    for (auto _ : state) {
        // One round trip: the turn goes from 0 to 1, the partner wakes and sets it back to 0, and
        // this thread wakes once it is no longer 1.
        auto guard = turn.lock().unwrap();
        *guard = 1;
        cv.notify_one();
        // The cast turns the guard into an rvalue so that it can be moved into the wait. The
        // returned guard is assigned back and releases the lock at the end of the iteration.
        guard = cv.wait_while(static_cast<quon::sync::MutexGuard<int>&&>(guard), [](int& t) { return t == 1; })
                    .unwrap();
    }
    *turn.lock().unwrap() = 2;
    // The temporary guard of the line above is gone by now, so the partner can take the lock as
    // soon as it wakes. Storing 2 under the lock keeps the change from slipping between the
    // partner's test and its sleep.
    cv.notify_one();
    // The partner refers to turn and cv on this stack frame, so it must have ended before they are
    // destroyed.
    partner.join();
}

void condvar_pingpong_std(benchmark::State& state) {
    std::mutex m;
    int turn = 0;
    std::condition_variable cv;
    std::thread partner([&] {
        for (;;) {
            std::unique_lock<std::mutex> guard(m);
            // This predicate has the opposite sense to wait_while: it says when to stop waiting. A
            // turn already set before the wait begins is therefore noticed without sleeping.
            cv.wait(guard, [&] { return turn != 0; });
            if (turn == 2) return;
            turn = 0;
            cv.notify_one();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> guard(m);
        turn = 1;
        cv.notify_one();
        cv.wait(guard, [&] { return turn != 1; });
    }
    {
        // The inner scope drops the lock before the notification. The stop value is still written
        // under the mutex, so the partner cannot miss it.
        std::lock_guard<std::mutex> guard(m);
        turn = 2;
    }
    cv.notify_one();
    partner.join();
}

}  // namespace

BENCHMARK(mutex_uncontended_quon)->Name("mutex_uncontended/quon");
BENCHMARK(mutex_uncontended_pthread)->Name("mutex_uncontended/pthread");
BENCHMARK(mutex_uncontended_std)->Name("mutex_uncontended/std");
// Wall-clock time is used because a thread blocked on the lock consumes no CPU time, and the wait
// is part of what contention costs.
BENCHMARK(mutex_contended_quon)->Name("mutex_contended/quon")->Threads(2)->UseRealTime();
BENCHMARK(mutex_contended_pthread)->Name("mutex_contended/pthread")->Threads(2)->UseRealTime();
BENCHMARK(mutex_contended_std)->Name("mutex_contended/std")->Threads(2)->UseRealTime();
BENCHMARK(reentrant_quon)->Name("reentrant/quon");
BENCHMARK(reentrant_pthread)->Name("reentrant/pthread");
BENCHMARK(reentrant_std)->Name("reentrant/std");
BENCHMARK(rwlock_read_quon)->Name("rwlock_read/quon");
BENCHMARK(rwlock_read_pthread)->Name("rwlock_read/pthread");
BENCHMARK(rwlock_read_std)->Name("rwlock_read/std");
BENCHMARK(rwlock_write_quon)->Name("rwlock_write/quon");
BENCHMARK(rwlock_write_pthread)->Name("rwlock_write/pthread");
BENCHMARK(rwlock_write_std)->Name("rwlock_write/std");
// The benchmark thread sleeps for part of every round trip, so its CPU time alone would understate
// the latency.
BENCHMARK(condvar_pingpong_quon)->Name("condvar_pingpong/quon")->UseRealTime();
BENCHMARK(condvar_pingpong_std)->Name("condvar_pingpong/std")->UseRealTime();

BENCHMARK_MAIN();
