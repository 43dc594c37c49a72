// Mutexes: the public poison-aware Mutex<T>, the static and boxed platform
// mutexes, the recursive mutex, the poison types' texts, and the mutex
// initialisation's failure paths driven through the fault seam.
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted/io/error.hpp"
#include "hosted/panicking/panic_count.hpp"
#include "hosted/sync/mutex.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys/unix/mutex.hpp"
#include "hosted/sys_common/mutex.hpp"
#include "hosted/sys_common/remutex.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

using sync::Mutex;
using sync::MutexGuard;
using sys::unix::fault::Call;
using test::render;
namespace fault = sys::unix::fault;

// Stands for a panic's unwinding: the counters say "panicking" while a C++
// exception passes through the scope that holds the guard.
struct SimulatedPanic {};

// Takes a guard with `acquire`, then begins a simulated panic that unwinds
// through the guard's scope.
template <class Acquire>
void panic_while_holding(Acquire&& acquire) {
    try {
        // The guard must live inside the try block, so that its destructor runs during unwinding
        // and before the handler.
        auto guard = acquire();
        // Raised only once the guard exists: a lock taken while the count is already up does not
        // poison, so the reverse order would leave the mutex unpoisoned.
        panicking::panic_count::increase();
        throw SimulatedPanic{};
    } catch (const SimulatedPanic&) {
        // By now the guard has been released with the count still up, which is what sets the
        // poison flag. Lowering the count here lets the caller's later locks behave as ordinary
        // ones.
        panicking::panic_count::decrease();
    }
}

// A regular expression matching `text` literally (POSIX extended syntax).
std::string literally(const std::string& text) {
    std::string re;
    for (char c : text) {
        // A character with a meaning in the pattern syntax gets a backslash, so `inner: ..`
        // becomes `inner: \.\.`; others pass through unchanged, newlines included.
        if (std::string("\\.[](){}*+?^$|").find(c) != std::string::npos) re += '\\';
        re += c;
    }
    return re;
}

// Whether another thread could take the mutex right now (poisoned or not).
template <class T>
bool free_for_others(const Mutex<T>& m) {
    bool free = false;
    std::thread([&] {
        auto taken = m.try_lock();
        // A poisoned error still carries the guard, so it counts as having taken the lock;
        // would-block means that someone holds it. `taken` gives the lock back when the lambda
        // ends, so the probe leaves the mutex as it was.
        free = taken.is_ok() || taken.error().is_poisoned();
    }).join();
    return free;
}

// ---- Mutex<T> ----

TEST(MutexTest, GuardsTheValueAcrossThreads) {
    Mutex<u64> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // The temporary guard lives to the end of the full expression, so the read, the
            // addition and the store happen under one lock.
            for (int i = 0; i < 10000; ++i) *counter.lock().unwrap() += 1;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(*counter.lock().unwrap(), 40000u);
}

TEST(MutexTest, TryLockWouldBlockWhileHeldByAnyThreadIncludingThisOne) {
    Mutex<int> m(1);
    {
        auto guard = m.lock().unwrap();
        auto again = m.try_lock();
        ASSERT_TRUE(again.is_err());
        EXPECT_TRUE(again.error().is_would_block());
        EXPECT_FALSE(free_for_others(m));
    }
    EXPECT_TRUE(free_for_others(m));
    auto taken = m.try_lock();
    ASSERT_TRUE(taken.is_ok());
    EXPECT_EQ(*taken.value(), 1);
}

TEST(MutexTest, AnExceptionThatIsNoPanicUnlocksWithoutPoisoning) {
    Mutex<int> m(0);
    try {
        auto guard = m.lock().unwrap();
        *guard = 3;
        // The panic count stays untouched, so the guard's destructor sees an ordinary release even
        // though an exception is passing.
        throw SimulatedPanic{};
    } catch (const SimulatedPanic&) {
    }
    EXPECT_FALSE(m.is_poisoned());
    EXPECT_TRUE(free_for_others(m));
    EXPECT_EQ(*m.lock().unwrap(), 3);
}

TEST(MutexTest, APanicWhileHoldingPoisonsAndLaterLocksStillTakeTheLock) {
    Mutex<int> m(0);
    panic_while_holding([&] {
        auto guard = m.lock().unwrap();
        *guard = 7;
        // Returning the guard hands the lock to the helper's scope, which is where it gets
        // released during the panic.
        return guard;
    });
    EXPECT_TRUE(m.is_poisoned());
    EXPECT_TRUE(free_for_others(m));

    // `poisoned` is an error that owns a live guard, so the mutex stays locked for as long as that
    // object, or a guard moved out of it, exists.
    auto poisoned = m.lock();
    ASSERT_TRUE(poisoned.is_err());
    EXPECT_FALSE(free_for_others(m));  // held although poisoned
    MutexGuard<int> guard = static_cast<sync::PoisonError<MutexGuard<int>>&&>(poisoned.error()).into_inner();
    EXPECT_EQ(*guard, 7);
    *guard = 8;
}

TEST(MutexTest, APanicInAnotherThreadPoisonsForEveryThread) {
    Mutex<int> m(0);
    // The count goes up and down on the spawned thread, which is gone before the checks; the
    // poison seen below is therefore state of the mutex, not of the thread.
    std::thread([&] { panic_while_holding([&] { return m.lock().unwrap(); }); }).join();
    EXPECT_TRUE(m.is_poisoned());
    auto tried = m.try_lock();
    ASSERT_TRUE(tried.is_err());
    EXPECT_TRUE(tried.error().is_poisoned());  // taken, but poisoned
    EXPECT_FALSE(free_for_others(m));
}

TEST(MutexTest, AThreadAlreadyPanickingAtLockTimeDoesNotPoison) {
    Mutex<int> m(0);
    // Locked and released during the panic.
    panicking::panic_count::increase();
    { *m.lock().unwrap() = 1; }
    panicking::panic_count::decrease();
    EXPECT_FALSE(m.is_poisoned());
    // Locked during the panic, released by its unwinding.
    panicking::panic_count::increase();
    try {
        // The count is already up when this lock is taken, so although the guard dies by
        // unwinding, no panic began while it was held, and the flag stays unset.
        auto guard = m.lock().unwrap();
        throw SimulatedPanic{};
    } catch (const SimulatedPanic&) {
    }
    panicking::panic_count::decrease();
    EXPECT_FALSE(m.is_poisoned());
}

TEST(MutexTest, IntoInnerAndGetMutReportPoisoning) {
    Mutex<std::string> clean("abc");
    ASSERT_TRUE(clean.get_mut().is_ok());
    *clean.get_mut().value() += "d";
    auto value = static_cast<Mutex<std::string>&&>(clean).into_inner();
    ASSERT_TRUE(value.is_ok());
    EXPECT_EQ(value.value(), "abcd");

    Mutex<std::string> dirty("xyz");
    panic_while_holding([&] { return dirty.lock().unwrap(); });
    auto ptr = dirty.get_mut();
    ASSERT_TRUE(ptr.is_err());
    EXPECT_EQ(*ptr.error().get_ref(), "xyz");
    auto moved = static_cast<Mutex<std::string>&&>(dirty).into_inner();
    ASSERT_TRUE(moved.is_err());
    EXPECT_EQ(static_cast<sync::PoisonError<std::string>&&>(moved.error()).into_inner(), "xyz");
}

TEST(MutexTest, DebugShowsTheDataOrThePlaceholder) {
    Mutex<int> m(5);
    EXPECT_EQ(render<"{:?}">(m), "Mutex { data: 5, poisoned: false }");
    {
        auto guard = m.lock().unwrap();
        // This thread holds the lock, so formatting may not wait for it: a blocking lock here
        // would hang the test. It prints the placeholder instead.
        EXPECT_EQ(render<"{:?}">(m), "Mutex { data: <locked>, poisoned: false }");
        EXPECT_EQ(render<"{:?}">(guard), "5");
    }
    EXPECT_EQ(render<"{:#?}">(m), "Mutex {\n    data: 5,\n    poisoned: false,\n}");
    panic_while_holding([&] { return m.lock().unwrap(); });
    EXPECT_EQ(render<"{:?}">(m), "Mutex { data: 5, poisoned: true }");
}

TEST(MutexDeathTest, UnwrappingAPoisonedLockPanicsWithThePoisonErrorDebug) {
    // The whole block runs in the death test's child process, so the poisoning and the panic leave
    // the parent alone. The text goes through `literally` because its parentheses, braces and dots
    // would otherwise act as pattern operators.
    EXPECT_DEATH(
        {
            Mutex<int> m(0);
            panic_while_holding([&] { return m.lock().unwrap(); });
            (void)m.lock().unwrap();
        },
        literally("panicked at 'called `Result::unwrap()` on an `Err` value: \"PoisonError { inner: .. }\"'"));
}

// Locking a held normal mutex again must wait forever. The child signals
// just before its second lock; it must then still be alive 200 ms later
// (a recursive or error-checking mutex would have returned by then).
TEST(MutexTest, LockingAHeldMutexAgainDeadlocks) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Mutex<int> m(0);
        auto first = m.lock().unwrap();
        if (::write(ready[1], "x", 1) != 1) ::_exit(2);
        auto second = m.lock();  // never returns
        ::_exit(0);
    }
    ::close(ready[1]);
    pollfd pfd{ready[0], POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 1000), 1) << "the child never reached its second lock";
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    // With WNOHANG the call returns 0 while the child is still running, and its pid if it has
    // already ended. In the latter case `status` is filled here, and the second `waitpid` finds
    // nothing left to collect.
    const pid_t still_running = ::waitpid(child, &status, WNOHANG);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    EXPECT_EQ(still_running, 0) << "the second lock returned";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// ---- the poison types' texts ----

TEST(PoisonTextTest, DebugAndDisplayForms) {
    Mutex<int> m(0);
    panic_while_holding([&] { return m.lock().unwrap(); });
    {
        // The error owns the guard, so this scope has to close before the `try_lock` below, which
        // would otherwise report would-block.
        auto poisoned = m.lock();
        ASSERT_TRUE(poisoned.is_err());
        EXPECT_EQ(render<"{:?}">(poisoned.error()), "\"PoisonError { inner: .. }\"");
        EXPECT_EQ(render<"{}">(poisoned.error()), "poisoned lock: another task failed inside");
        // The text has 41 characters, so a width of 44 aligned right puts three spaces in front.
        EXPECT_EQ(render<"{:>44}">(poisoned.error()), "   poisoned lock: another task failed inside");
    }
    {
        auto tried = m.try_lock();
        ASSERT_TRUE(tried.is_err());
        EXPECT_EQ(render<"{:?}">(tried.error()), "\"Poisoned(..)\"");
        EXPECT_EQ(render<"{}">(tried.error()), "poisoned lock: another task failed inside");
    }
    auto guard = m.lock();
    // The mutex is both poisoned and held at this point, and being held wins: without the lock
    // there is no guard for a poisoned error to carry.
    auto busy = m.try_lock();
    ASSERT_TRUE(busy.is_err());
    EXPECT_EQ(render<"{:?}">(busy.error()), "\"WouldBlock\"");
    EXPECT_EQ(render<"{}">(busy.error()), "try_lock failed because the operation would block");
    EXPECT_EQ(render<"{:-<52}">(busy.error()), "try_lock failed because the operation would block---");
}

// ---- StaticMutex and MovableMutex ----

constinit sys_common::StaticMutex STATIC_LOCK;
// A plain integer, not an atomic: access is ordered by `STATIC_LOCK` alone, so missing exclusion
// could show as a count below 40,000.
u64 static_counter = 0;

TEST(StaticMutexTest, IsConstantInitialisedAndExcludes) {
    static_counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 10000; ++i) {
                auto guard = STATIC_LOCK.lock();
                ++static_counter;
            }
        });
    for (auto& t : threads) t.join();
    auto guard = STATIC_LOCK.lock();
    EXPECT_EQ(static_counter, 40000u);
}

TEST(MovableMutexTest, TheMutexStaysPutWhileTheOwnerMoves) {
    sys_common::MovableMutex a;
    sys::unix::Mutex* before = &a.raw();
    a.raw_lock();
    // Moved while locked. A pthread mutex must stay at the address where it was initialised, so
    // the move has to carry over the same mutex in its locked state and not make a copy of it.
    sys_common::MovableMutex b(static_cast<sys_common::MovableMutex&&>(a));
    EXPECT_EQ(&b.raw(), before);
    EXPECT_FALSE(b.try_lock());
    b.raw_unlock();
    EXPECT_TRUE(b.try_lock());
    b.raw_unlock();
}

// ---- ReentrantMutex ----

TEST(ReentrantMutexTest, TheHolderRelocksOthersWait) {
    sys_common::ReentrantMutex<int> m(42);
    {
        auto outer = m.lock();
        auto inner = m.lock();
        auto innermost = m.try_lock();
        ASSERT_TRUE(innermost.is_some());
        EXPECT_EQ(*innermost.value(), 42);
        bool other_got_it = true;
        std::thread([&] { other_got_it = m.try_lock().is_some(); }).join();
        EXPECT_FALSE(other_got_it);
    }
    // All three guards are gone, so one release for each lock must have brought the nesting back
    // to zero before another thread can succeed.
    bool other_got_it = false;
    std::thread([&] { other_got_it = m.try_lock().is_some(); }).join();
    EXPECT_TRUE(other_got_it);
}

// ---- initialisation through the fault seam ----

TEST(MutexInitTest, TheTypeReachesTheAttribute) {
    fault::Scope scope;
    fault::record();
    { sys_common::MovableMutex normal; }
    { sys_common::ReentrantMutex<int> recursive(0); }
    usize n = 0;
    // `n` is passed by reference and receives the number of records; they are expected in call
    // order, so the normal type must come before the recursive one.
    const fault::Record* r = fault::records(n);
    std::vector<u64> types;
    for (usize i = 0; i < n; ++i)
        if (r[i].call == Call::MutexattrSettype) types.push_back(r[i].detail);
    EXPECT_EQ(types, (std::vector<u64>{PTHREAD_MUTEX_NORMAL, PTHREAD_MUTEX_RECURSIVE}));
}

// Every failing step: which calls are made, and that the attribute, once
// initialised, is always destroyed.
TEST(MutexInitTest, TheAttributeIsDestroyedOnEveryPathOnceInitialised) {
    struct Case {
        Call failing;
        usize settype_calls, init_calls, destroy_calls;
    };
    // The call order is attribute init, set type, mutex init, attribute destroy. If setting the
    // type fails, the mutex init is skipped, giving 1, 0, 1; if the attribute's own init fails,
    // there is nothing to destroy, so the row is 0, 0, 0.
    const Case cases[] = {
        {Call::MutexattrInit, 0, 0, 0},
        {Call::MutexattrSettype, 1, 0, 1},
        {Call::MutexInit, 1, 1, 1},
    };
    for (const Case& c : cases) {
        fault::Scope scope;
        fault::fail(c.failing, ENOMEM);
        fault::record();
        pthread_mutex_t raw = PTHREAD_MUTEX_INITIALIZER;
        EXPECT_EQ(sys::unix::detail::init_mutex_with_type(&raw, PTHREAD_MUTEX_NORMAL), ENOMEM);
        EXPECT_EQ(fault::count_of(Call::MutexattrInit), 1u);
        EXPECT_EQ(fault::count_of(Call::MutexattrSettype), c.settype_calls);
        EXPECT_EQ(fault::count_of(Call::MutexInit), c.init_calls);
        EXPECT_EQ(fault::count_of(Call::MutexattrDestroy), c.destroy_calls);
    }
    fault::Scope scope;
    fault::record();
    pthread_mutex_t raw = PTHREAD_MUTEX_INITIALIZER;
    EXPECT_EQ(sys::unix::detail::init_mutex_with_type(&raw, PTHREAD_MUTEX_NORMAL), 0);
    EXPECT_EQ(fault::count_of(Call::MutexattrDestroy), 1u);
    ::pthread_mutex_destroy(&raw);
}

TEST(MutexInitDeathTest, AFailedCallPanicsWithTheOsError) {
    const std::string expected =
        literally("panicked at 'called `Result::unwrap()` on an `Err` value: " +
                  render<"{:?}">(io::Error::from_raw_os_error(ENOMEM)) + "'");
    for (Call failing : {Call::MutexattrInit, Call::MutexattrSettype, Call::MutexInit}) {
        // The fault is armed inside the child process, so it ends with it and the next round
        // starts without it.
        EXPECT_DEATH(
            {
                fault::fail(failing, ENOMEM);
                sys_common::MovableMutex m;
            },
            expected);
        EXPECT_DEATH(
            {
                fault::fail(failing, ENOMEM);
                sys_common::ReentrantMutex<int> m(0);
            },
            expected);
    }
    // EAGAIN in place of ENOMEM shows that the code of the failed call reaches the message. The
    // panic comes from the constructor, before any lock.
    EXPECT_DEATH(
        {
            fault::fail(Call::MutexInit, EAGAIN);
            Mutex<int> m(0);
        },
        literally(render<"{:?}">(io::Error::from_raw_os_error(EAGAIN))));
}

}  // namespace
}  // namespace quon
