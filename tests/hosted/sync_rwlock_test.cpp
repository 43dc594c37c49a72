// Reader-writer locks: shared and exclusive access, poisoning by writers
// only, the deadlock panics (including the own-read-lock case the system
// would hang on), the per-thread record of held read locks, and the
// system's failure codes driven through the fault seam.
#include <cerrno>
#include <csignal>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted/panicking/panic_count.hpp"
#include "hosted/sync/rwlock.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys/unix/rwlock.hpp"
#include "hosted/sys_common/rwlock.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

using sync::RwLock;
using sys::unix::fault::Call;
using test::render;
namespace fault = sys::unix::fault;

struct SimulatedPanic {};

// Takes a guard with `acquire`, then begins a simulated panic that unwinds
// through the guard's scope.
template <class Acquire>
void panic_while_holding(Acquire&& acquire) {
    try {
        auto guard = acquire();
        panicking::panic_count::increase();
        throw SimulatedPanic{};
    } catch (const SimulatedPanic&) {
        panicking::panic_count::decrease();
    }
}

std::string literally(const std::string& text) {
    std::string re;
    for (char c : text) {
        if (std::string("\\.[](){}*+?^$|").find(c) != std::string::npos) re += '\\';
        re += c;
    }
    return re;
}

// What another thread could take right now (poisoned or not).
struct Availability {
    bool read;
    bool write;
};
template <class R>
bool taken(const R& r) {
    return r.is_ok() || r.error().is_poisoned();
}
template <class T>
Availability for_others(const RwLock<T>& l) {
    Availability a{};
    std::thread([&] {
        a.read = taken(l.try_read());
        a.write = taken(l.try_write());
    }).join();
    return a;
}

TEST(RwLockTest, ReadersShareWritersExclude) {
    RwLock<int> l(1);
    {
        auto r1 = l.read().unwrap();
        auto r2 = l.read().unwrap();  // this thread again
        const Availability a = for_others(l);
        EXPECT_TRUE(a.read);
        EXPECT_FALSE(a.write);
        EXPECT_EQ(*r1 + *r2, 2);
    }
    {
        auto w = l.write().unwrap();
        *w = 5;
        const Availability a = for_others(l);
        EXPECT_FALSE(a.read);
        EXPECT_FALSE(a.write);
    }
    const Availability a = for_others(l);
    EXPECT_TRUE(a.read);
    EXPECT_TRUE(a.write);
    EXPECT_EQ(*l.read().unwrap(), 5);
}

TEST(RwLockTest, WritersCountCorrectlyUnderContention) {
    RwLock<u64> l(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i) {
                if (t % 2 == 0)
                    *l.write().unwrap() += 1;
                else
                    EXPECT_LE(*l.read().unwrap(), 10000u);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(*l.read().unwrap(), 10000u);
}

TEST(RwLockTest, OnlyAPanickingWriterPoisons) {
    RwLock<int> l(0);
    panic_while_holding([&] { return l.read().unwrap(); });
    EXPECT_FALSE(l.is_poisoned());
    EXPECT_TRUE(for_others(l).write);

    panic_while_holding([&] { return l.write().unwrap(); });
    EXPECT_TRUE(l.is_poisoned());
    EXPECT_TRUE(for_others(l).write);  // released although poisoned
    EXPECT_TRUE(l.read().is_err());
    auto w = l.write();
    ASSERT_TRUE(w.is_err());
    *w.error().get_ref() = 9;
    EXPECT_FALSE(for_others(l).read);
}

TEST(RwLockTest, AWriterAlreadyPanickingDoesNotPoison) {
    RwLock<int> l(0);
    panicking::panic_count::increase();
    { *l.write().unwrap() = 1; }
    panicking::panic_count::decrease();
    EXPECT_FALSE(l.is_poisoned());
}

TEST(RwLockTest, TryFormsNeverWaitForThisThreadsOwnLocks) {
    RwLock<int> l(0);
    {
        auto w = l.write().unwrap();
        auto r = l.try_read();
        ASSERT_TRUE(r.is_err());
        EXPECT_TRUE(r.error().is_would_block());
        EXPECT_TRUE(l.try_write().is_err());
    }
    {
        auto r = l.read().unwrap();
        EXPECT_TRUE(l.try_write().is_err());
        EXPECT_TRUE(l.try_read().is_ok());
    }
    EXPECT_TRUE(l.try_write().is_ok());
}

TEST(RwLockTest, DebugShowsTheDataOrThePlaceholder) {
    RwLock<int> l(5);
    EXPECT_EQ(render<"{:?}">(l), "RwLock { data: 5, poisoned: false }");
    {
        auto r = l.read().unwrap();
        EXPECT_EQ(render<"{:?}">(l), "RwLock { data: 5, poisoned: false }");
        EXPECT_EQ(render<"{:?}">(r), "5");
    }
    {
        auto w = l.write().unwrap();
        EXPECT_EQ(render<"{:?}">(l), "RwLock { data: <locked>, poisoned: false }");
    }
    panic_while_holding([&] { return l.write().unwrap(); });
    EXPECT_EQ(render<"{:?}">(l), "RwLock { data: 5, poisoned: true }");
}

TEST(RwLockTest, IntoInnerReportsPoisoning) {
    RwLock<std::string> l("abc");
    *l.get_mut().value() += "d";
    auto v = static_cast<RwLock<std::string>&&>(l).into_inner();
    ASSERT_TRUE(v.is_ok());
    EXPECT_EQ(v.value(), "abcd");
}

// ---- the deadlock panics ----

constexpr const char* READ_DEADLOCK = "panicked at 'rwlock read lock would result in deadlock'";
constexpr const char* WRITE_DEADLOCK = "panicked at 'rwlock write lock would result in deadlock'";

// The lock the abort handler inspects in a dying child.
const RwLock<int>* inspected = nullptr;

// Runs in the death-test child after the panic message is out: reports
// whether the write lock is still held, then ends the child.
extern "C" void report_lock_state(int) {
    const bool held = inspected->try_read().is_err() && inspected->try_write().is_err();
    const char* text = held ? "write lock still held\n" : "write lock was released\n";
    if (::write(2, text, __builtin_strlen(text)) < 0) ::_exit(4);
    ::_exit(3);
}

TEST(RwLockDeathTest, ReadWhileHoldingTheWriteLockPanicsAndKeepsTheWriteLock) {
    EXPECT_DEATH(
        {
            static RwLock<int> l(0);
            inspected = &l;
            std::signal(SIGABRT, report_lock_state);
            auto w = l.write().unwrap();
            (void)l.read();
        },
        std::string(READ_DEADLOCK) + "(.|\n)*write lock still held");
}

TEST(RwLockDeathTest, WriteWhileHoldingTheWriteLockPanics) {
    EXPECT_DEATH(
        {
            RwLock<int> l(0);
            auto w = l.write().unwrap();
            (void)l.write();
        },
        WRITE_DEADLOCK);
}

// The system would wait forever here; the thread's record of its read
// locks catches it before the call.
TEST(RwLockDeathTest, WriteWhileHoldingAReadLockPanics) {
    EXPECT_DEATH(
        {
            RwLock<int> l(0);
            auto r = l.read().unwrap();
            (void)l.write();
        },
        WRITE_DEADLOCK);
    EXPECT_DEATH(
        {
            constinit static sys_common::StaticRWLock hook_like;
            auto r = hook_like.read();
            auto w = hook_like.write();
        },
        WRITE_DEADLOCK);
}

// ---- the record of held read locks ----

// Random read locks and releases on a few platform locks, against a model
// of what the thread holds. The record may miss locks once it has been full
// (the write check then goes undetected), but it must never name a lock the
// thread does not hold, and while it has never overflowed it is exact.
// (The try form takes the same record path and keeps the sanitizer's
// lock-order graph free of the arbitrary orders used here.)
TEST(HeldReadLocksTest, TheRecordNeverNamesALockThatIsNotHeld) {
    using sys::unix::detail::holds_read_lock;
    using sys::unix::detail::HELD_READ_LOCKS;
    constexpr u32 CAPACITY = sys::unix::detail::HeldReadLocks::CAPACITY;
    constexpr usize LOCKS = 5;
    std::vector<std::unique_ptr<sys::unix::RWLock>> locks;
    for (usize i = 0; i < LOCKS; ++i) locks.push_back(std::make_unique<sys::unix::RWLock>());
    std::mt19937 random(12345);
    for (u32 limit : {CAPACITY, CAPACITY + 6}) {
        std::vector<u32> held(LOCKS, 0);
        u32 total = 0;
        for (int step = 0; step < 4000; ++step) {
            const usize i = random() % LOCKS;
            const bool take = total == 0 || (total < limit && random() % 2 == 0);
            if (take) {
                ASSERT_TRUE(locks[i]->try_read());
                ++held[i];
                ++total;
            } else if (held[i] > 0) {
                locks[i]->read_unlock();
                --held[i];
                --total;
            }
            for (usize j = 0; j < LOCKS; ++j) {
                const bool recorded = holds_read_lock(locks[j].get());
                if (recorded) {
                    ASSERT_GT(held[j], 0u) << "step " << step << ", lock " << j;
                }
                if (limit == CAPACITY) {
                    ASSERT_EQ(recorded, held[j] > 0) << "step " << step << ", lock " << j;
                }
            }
        }
        for (usize j = 0; j < LOCKS; ++j)
            for (; held[j] > 0; --held[j]) locks[j]->read_unlock();
        EXPECT_EQ(HELD_READ_LOCKS.len, 0u);
    }
    // None is held now: every write lock goes through.
    for (auto& l : locks) {
        l->write();
        l->write_unlock();
    }
}

TEST(HeldReadLocksTest, NestedReadsOfOneLockKeepItRecorded) {
    sys::unix::RWLock l;
    l.read();
    l.read();
    l.read_unlock();
    EXPECT_TRUE(sys::unix::detail::holds_read_lock(&l));  // one read lock still held
    l.read_unlock();
    EXPECT_FALSE(sys::unix::detail::holds_read_lock(&l));
    l.write();
    l.write_unlock();
}

TEST(HeldReadLocksTest, AnotherThreadsReadLockMakesWriteWaitNotPanic) {
    RwLock<int> l(0);
    std::atomic<bool> reading{false}, release{false};
    std::thread reader([&] {
        auto r = l.read().unwrap();
        reading = true;
        while (!release) std::this_thread::yield();
    });
    while (!reading) std::this_thread::yield();
    EXPECT_TRUE(l.try_write().is_err());
    release = true;
    *l.write().unwrap() = 1;  // waits for the reader, no panic
    reader.join();
    EXPECT_EQ(*l.read().unwrap(), 1);
}

// ---- the system's failure codes ----

TEST(RwLockDeathTest, TooManyReadersPanics) {
    EXPECT_DEATH(
        {
            RwLock<int> l(0);
            fault::fail(Call::RwlockRdlock, EAGAIN);
            (void)l.read();
        },
        "panicked at 'rwlock maximum reader count exceeded'");
}

TEST(RwLockDeathTest, ASystemDeadlockReportIsTrusted) {
    EXPECT_DEATH(
        {
            RwLock<int> l(0);
            fault::fail(Call::RwlockRdlock, EDEADLK);
            (void)l.read();
        },
        READ_DEADLOCK);
    EXPECT_DEATH(
        {
            RwLock<int> l(0);
            fault::fail(Call::RwlockWrlock, EDEADLK);
            (void)l.write();
        },
        WRITE_DEADLOCK);
}

// A lock the call did not take must not be treated as taken (and later
// released): any unexpected code fails the equality assertion.
TEST(RwLockDeathTest, AnUnexpectedCodeFailsTheEqualityAssertion) {
    const std::string expected = literally("assertion failed: `(left == right)`\n  left: `" +
                                           std::to_string(EINVAL) + "`,\n right: `0`");
    EXPECT_DEATH(
        {
            RwLock<int> l(0);
            fault::fail(Call::RwlockRdlock, EINVAL);
            (void)l.read();
        },
        expected);
    EXPECT_DEATH(
        {
            RwLock<int> l(0);
            fault::fail(Call::RwlockWrlock, EINVAL);
            (void)l.write();
        },
        expected);
}

}  // namespace
}  // namespace quon
