// Condition variables and barriers: notification, the same-mutex check, the
// timed wait's deadline (checked through the fault seam without waiting) and
// its monotonic verdict, poisoning seen by a waiter, and barrier rounds.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/time.h>
#include <time.h>

#include <gtest/gtest.h>

#include "hosted/panicking/panic_count.hpp"
#include "hosted/sync/barrier.hpp"
#include "hosted/sync/condvar.hpp"
#include "hosted/sync/mutex.hpp"
#include "hosted/sys/unix/condvar.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

using sync::Barrier;
using sync::Condvar;
using sync::Mutex;
using sync::MutexGuard;
using sys::unix::fault::Call;
using test::render;
using time::Duration;
namespace fault = sys::unix::fault;

constexpr u64 THOUSAND_YEARS = 31'536'000'000;
constexpr i64 I64_MAX = INT64_MAX;

// Ends the process if the scope lasts longer than a few seconds: a test
// that would hang fails instead.
class Watchdog {
public:
    Watchdog() : thread_([this] {
                     std::unique_lock<std::mutex> lock(mutex_);
                     if (!done_cv_.wait_for(lock, std::chrono::seconds(5), [this] { return done_; })) {
                         std::fprintf(stderr, "watchdog: the test hangs\n");
                         std::abort();
                     }
                 }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

// Waits on `cv` with timed waits until `ready` holds or about a tenth of a second
// has passed; whether `ready` held. `guard` holds the lock again on return.
template <class T, class Ready>
bool wait_bounded(const Condvar& cv, MutexGuard<T>& guard, Ready ready) {
    for (int i = 0; i < 10 && !ready(*guard); ++i) {
        auto waited = cv.wait_timeout(static_cast<MutexGuard<T>&&>(guard), Duration::from_millis(10)).unwrap();
        guard = static_cast<MutexGuard<T>&&>(waited.guard);
    }
    return ready(*guard);
}

TEST(CondvarTest, NotifyOneWakesAWaiter) {
    Watchdog watchdog;
    Mutex<bool> flag(false);
    Condvar cv;
    std::thread notifier([&] {
        *flag.lock().unwrap() = true;
        cv.notify_one();
    });
    auto guard = cv.wait_while(flag.lock().unwrap(), [](bool& set) { return !set; }).unwrap();
    EXPECT_TRUE(*guard);
    notifier.join();
}

TEST(CondvarTest, NotifyAllWakesEveryWaiter) {
    Watchdog watchdog;
    Mutex<int> state(0);  // waiting threads, then -1 once released
    Condvar cv;
    std::vector<std::thread> waiters;
    for (int t = 0; t < 3; ++t)
        waiters.emplace_back([&] {
            auto guard = state.lock().unwrap();
            ++*guard;
            cv.notify_all();
            guard = cv.wait_while(static_cast<MutexGuard<int>&&>(guard), [](int& s) { return s != -1; }).unwrap();
        });
    {
        auto guard = state.lock().unwrap();
        guard = cv.wait_while(static_cast<MutexGuard<int>&&>(guard), [](int& s) { return s < 3; }).unwrap();
        *guard = -1;
    }
    cv.notify_all();
    for (auto& t : waiters) t.join();
}

TEST(CondvarTest, WaitWhileChecksBeforeWaiting) {
    Mutex<int> m(1);
    Condvar cv;
    int checks = 0;
    auto guard = cv.wait_while(m.lock().unwrap(), [&](int&) { return ++checks < 1; }).unwrap();
    EXPECT_EQ(checks, 1);
}

TEST(CondvarTest, AWaiterSeesAPoisonThatHappenedWhileItWaited) {
    Watchdog watchdog;
    Mutex<bool> flag(false);
    Condvar cv;
    std::thread panicker([&] {
        try {
            auto guard = flag.lock().unwrap();
            *guard = true;
            cv.notify_one();
            panicking::panic_count::increase();
            throw 1;
        } catch (int) {
            panicking::panic_count::decrease();
        }
    });
    // The guard, whether the mutex is poisoned yet or not.
    auto either = [](sync::LockResult<MutexGuard<bool>>&& r) {
        return r.is_ok() ? static_cast<MutexGuard<bool>&&>(r.value())
                         : static_cast<sync::PoisonError<MutexGuard<bool>>&&>(r.error()).into_inner();
    };
    MutexGuard<bool> guard = either(flag.lock());
    bool poisoned = flag.is_poisoned();
    while (!*guard && !poisoned) {
        auto waited = cv.wait(static_cast<MutexGuard<bool>&&>(guard));
        poisoned = waited.is_err();
        guard = either(static_cast<sync::LockResult<MutexGuard<bool>>&&>(waited));
    }
    // Woken by the notification before the panic or by the later unlock:
    // either way the flag is set, and the lock is poisoned by now.
    EXPECT_TRUE(*guard);
    panicker.join();
    EXPECT_TRUE(flag.is_poisoned());
    auto again = cv.wait_timeout(static_cast<MutexGuard<bool>&&>(guard), Duration::ZERO);
    ASSERT_TRUE(again.is_err());
    EXPECT_TRUE(again.error().get_ref().result.timed_out());
}

TEST(CondvarTest, TheSameMutexTwiceIsFine) {
    Mutex<int> m(0);
    Condvar cv;
    for (int i = 0; i < 3; ++i) {
        auto waited = cv.wait_timeout(m.lock().unwrap(), Duration::ZERO).unwrap();
        EXPECT_TRUE(waited.result.timed_out());
    }
}

TEST(CondvarDeathTest, ASecondMutexPanics) {
    EXPECT_DEATH(
        {
            Mutex<int> a(0);
            Mutex<int> b(0);
            Condvar cv;
            (void)cv.wait_timeout(a.lock().unwrap(), Duration::ZERO).unwrap();
            (void)cv.wait_timeout(b.lock().unwrap(), Duration::ZERO);
        },
        "panicked at 'attempted to use a condition variable with two mutexes'");
}

// ---- the timed wait ----

TEST(CondvarTimedWaitTest, AZeroDurationTimesOutAtOnce) {
    Mutex<int> m(0);
    Condvar cv;
    auto guard = m.lock().unwrap();
    for (int i = 0; i < 100; ++i) {
        auto waited = cv.wait_timeout(static_cast<MutexGuard<int>&&>(guard), Duration::ZERO).unwrap();
        EXPECT_TRUE(waited.result.timed_out());
        guard = static_cast<MutexGuard<int>&&>(waited.guard);
    }
}

TEST(CondvarTimedWaitTest, AShortWaitWithoutNotificationEndsWithinItsBound) {
    Watchdog watchdog;
    Mutex<int> m(0);
    Condvar cv;
    auto guard = m.lock().unwrap();
    EXPECT_FALSE(wait_bounded(cv, guard, [](int& v) { return v != 0; }));
}

// The deadline the system call receives, seen through the seam's record; an
// injected code ends the call at once, so nothing waits.
struct Deadline {
    i64 sec;
    i64 nsec;
};
struct Observed {
    Deadline deadline;
    timeval before, after;  // the wall clock around the wait
    bool timed_out;
};
Observed observe_deadline(Duration dur) {
    Mutex<int> m(0);
    Condvar cv;
    fault::Scope scope;
    fault::fail(Call::CondTimedwait, ETIMEDOUT);
    fault::record();
    Observed o{};
    ::gettimeofday(&o.before, nullptr);
    auto waited = cv.wait_timeout(m.lock().unwrap(), dur).unwrap();
    ::gettimeofday(&o.after, nullptr);
    o.timed_out = waited.result.timed_out();
    usize n = 0;
    const fault::Record* r = fault::records(n);
    for (usize i = 0; i < n; ++i)
        if (r[i].call == Call::CondTimedwait)
            o.deadline = {static_cast<i64>(r[i].detail), static_cast<i64>(r[i].amount)};
    EXPECT_EQ(fault::count_of(Call::CondTimedwait), 1u);
    EXPECT_EQ(fault::count_of(Call::Gettimeofday), 1u);
    return o;
}

TEST(CondvarTimedWaitTest, LongDurationsAreClampedToAThousandYears) {
    const Duration durations[] = {
        Duration::from_secs(2 * THOUSAND_YEARS),
        Duration::from_secs(THOUSAND_YEARS) + Duration::from_nanos(1),
        Duration::MAX,
    };
    for (Duration dur : durations) {
        const Observed o = observe_deadline(dur);
        EXPECT_GE(o.deadline.sec, o.before.tv_sec + static_cast<i64>(THOUSAND_YEARS));
        EXPECT_LE(o.deadline.sec, o.after.tv_sec + static_cast<i64>(THOUSAND_YEARS) + 1);
        EXPECT_GE(o.deadline.nsec, 0);
        EXPECT_LT(o.deadline.nsec, 1'000'000'000);
        // The injected early return is judged by the monotonic clock: far
        // less than the clamped duration has passed.
        EXPECT_FALSE(o.timed_out);
    }
}

TEST(CondvarTimedWaitTest, ShorterDurationsPassUnchanged) {
    const Observed o = observe_deadline(Duration(THOUSAND_YEARS - 1, 999'999'999));
    EXPECT_GE(o.deadline.sec, o.before.tv_sec + static_cast<i64>(THOUSAND_YEARS) - 1);
    EXPECT_LE(o.deadline.sec, o.after.tv_sec + static_cast<i64>(THOUSAND_YEARS) + 1);
    const Observed z = observe_deadline(Duration::ZERO);
    EXPECT_TRUE(z.timed_out);  // no time is less than zero
    EXPECT_GE(z.deadline.sec, z.before.tv_sec);
    EXPECT_LE(z.deadline.sec, z.after.tv_sec);
}

TEST(CondvarTimedWaitTest, DeadlineArithmetic) {
    struct Case {
        i64 now_sec;
        i64 now_usec;
        u64 secs;
        u32 nanos;
        Deadline expected;
    };
    const Deadline largest{I64_MAX, 999'999'999};
    const Case cases[] = {
        {1000, 0, 0, 0, {1000, 0}},
        {1000, 250'000, 2, 500'000'000, {1002, 750'000'000}},
        {1000, 999'999, 0, 999'999'999, {1001, 999'998'999}},  // nanosecond carry
        {1000, 500'000, 0, 500'000'000, {1001, 0}},            // carry to exactly zero
        {I64_MAX - 10, 0, 10, 0, {I64_MAX, 0}},                // the last representable second
        {I64_MAX - 10, 0, 11, 0, largest},                     // the seconds overflow
        {I64_MAX, 999'999, 0, 1'000, largest},                 // the carry overflows
        {0, 0, ~u64{0}, 0, {I64_MAX, 0}},                      // seconds saturate to the signed range
        {1, 0, ~u64{0}, 0, largest},                           // ... and then overflow
        {-5, 0, 2, 0, {-3, 0}},                                // a wall clock before 1970
    };
    for (const Case& c : cases) {
        const timeval now{c.now_sec, c.now_usec};
        const timespec got = sys::unix::detail::deadline_after(now, Duration(c.secs, c.nanos));
        EXPECT_EQ(got.tv_sec, c.expected.sec) << c.now_sec << " + " << c.secs;
        EXPECT_EQ(got.tv_nsec, c.expected.nsec) << c.now_sec << " + " << c.secs;
    }
}

TEST(CondvarTest, DebugTexts) {
    Condvar cv;
    EXPECT_EQ(render<"{:?}">(cv), "Condvar { .. }");
    EXPECT_EQ(render<"{:>16?}">(cv), "  Condvar { .. }");
    EXPECT_EQ(render<"{:?}">(sync::WaitTimeoutResult(true)), "WaitTimeoutResult(true)");
    EXPECT_EQ(render<"{:#?}">(sync::WaitTimeoutResult(false)), "WaitTimeoutResult(\n    false,\n)");
}

// ---- Barrier ----

TEST(BarrierTest, OneLeaderPerRoundOverSeveralRounds) {
    Watchdog watchdog;
    constexpr int THREADS = 3, ROUNDS = 5;
    Barrier barrier(THREADS);
    std::atomic<int> leaders[ROUNDS] = {};
    std::atomic<int> arrived[ROUNDS] = {};
    std::atomic<bool> overtaken{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < ROUNDS; ++round) {
                arrived[round].fetch_add(1);
                const bool leader = barrier.wait().is_leader();
                // Nobody leaves a round before all have arrived in it.
                if (arrived[round].load() != THREADS) overtaken = true;
                if (leader) leaders[round].fetch_add(1);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overtaken);
    for (int round = 0; round < ROUNDS; ++round) EXPECT_EQ(leaders[round].load(), 1) << round;
}

TEST(BarrierTest, ZeroOrOneThreadsNeverBlockAndEveryCallerLeads) {
    Watchdog watchdog;
    for (u64 n : {0u, 1u}) {
        Barrier barrier(n);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(barrier.wait().is_leader()) << n;
    }
}

TEST(BarrierTest, DebugTexts) {
    Barrier barrier(2);
    EXPECT_EQ(render<"{:?}">(barrier), "Barrier { .. }");
    EXPECT_EQ(render<"{:<16?}|">(barrier), "Barrier { .. }  |");
    EXPECT_EQ(render<"{:?}">(sync::BarrierWaitResult(true)), "BarrierWaitResult { is_leader: true }");
    EXPECT_EQ(render<"{:?}">(sync::BarrierWaitResult(false)), "BarrierWaitResult { is_leader: false }");
}

}  // namespace
}  // namespace quon
