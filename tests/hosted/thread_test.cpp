// Threads: handles and ids, spawning and joining with results, naming and
// its truncation, the per-thread record, parking, sleeping through signals,
// the native creation's stack-size handling and failures, and `min_stack`
// in fresh processes.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/probe.hpp"

#include "hosted/sys/unix/compat/pthread_stack_np.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys_common/thread_info.hpp"
#include "hosted/sys_common/thread_parker.hpp"
#include "hosted/sys/unix/thread.hpp"
#include "hosted/thread/mod.hpp"
#include "hosted/thread/ref_cell.hpp"
#include "support/string_sink.hpp"

// Checks the thread layer by running real threads and comparing what they report with what the
// spawner sees. A closure returns its findings through join or writes them to locals of the test,
// which are read once the thread has finished or an atomic has signalled. Where the platform calls
// matter, fault::record starts a tally, fault::fail plans errors for coming calls, and count_of or
// records reads the result, with a fault::Scope around plans made in the test process. Panics are
// provoked inside EXPECT_DEATH, whose statement runs in a child process, so broken states and
// planned errors there do not reach later tests.
extern char** environ;

namespace quon {
namespace {

using sys::unix::fault::Call;
using test::render;
using thread::Builder;
using thread::Thread;
namespace fault = sys::unix::fault;

// Copies by length, so the text need not end in a zero byte and a zero byte inside it would be
// kept.
std::string to_std(str s) { return std::string(s.data(), s.len()); }

// Waits (bounded) until `condition()` holds; false when it never did.
template <class F>
bool eventually(F condition) {
    // 20000 polls with 25 microseconds between them wait at least half a second before giving up;
    // real sleeps overshoot, so the bound is a minimum and not an exact timeout.
    for (int i = 0; i < 20000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(25));
    }
    // One more look, for a condition that became true during the last sleep.
    return condition();
}

// ---- ids and handles ----

TEST(ThreadIdTest, HandlesTakeConsecutiveIdsInCreationOrder) {
    std::vector<u64> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(Thread::new_(None).id().as_u64());
    // Holds only while no other thread makes a handle between these calls, since the ids come from
    // one sequence shared by the process.
    for (usize i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[i - 1] + 1);
    EXPECT_GT(ids[0], 0u);
    // A spawned thread's handle is made by the spawner, before the thread runs.
    const u64 before = Thread::new_(None).id().as_u64();
    // The id in `before` belongs to a throwaway handle, so the next id drawn must be the one for
    // this spawn. Another handle made between the two lines would break the check below.
    auto handle = thread::spawn([] { return thread::current().id().as_u64(); });
    const u64 spawned = handle.thread().id().as_u64();
    EXPECT_EQ(spawned, before + 1);
    // The cast does what std::move would: join is called on an rvalue handle, which is spent
    // afterwards. The closure's own view of its id must match the one the spawner read.
    EXPECT_EQ(static_cast<decltype(handle)&&>(handle).join().unwrap(), spawned);
}

TEST(ThreadIdTest, CurrentIsTheSameHandleOnEveryCall) {
    const Thread a = thread::current();
    const Thread b = thread::current();
    EXPECT_EQ(a.id(), b.id());
}

// A thread started with the C library gets an unnamed handle on first use,
// and keeps it.
TEST(ThreadInfoTest, ForeignThreadGetsAnUnnamedHandle) {
    struct Seen {
        bool unnamed = false;
        bool stable = false;
        bool no_guard = false;
        u64 id = 0;
    } seen;
    // A marker in the id sequence: the new thread draws its id later, on its first call to
    // current(), so that id must be greater than this one.
    const u64 before = Thread::new_(None).id().as_u64();
    pthread_t id;
    // A lambda without captures converts to the plain function pointer the C library wants, so the
    // results travel through the void pointer. `seen` must stay alive until pthread_join returns,
    // and is read only after that.
    ASSERT_EQ(::pthread_create(
                  &id, nullptr,
                  [](void* p) -> void* {
                      Seen& s = *static_cast<Seen*>(p);
                      const Thread t = thread::current();
                      s.unnamed = t.name().is_none() && t.cname().is_none();
                      s.stable = thread::current().id() == t.id();
                      s.no_guard = sys_common::thread_info::stack_guard().is_none();
                      s.id = t.id().as_u64();
                      return nullptr;
                  },
                  &seen),
              0);
    ASSERT_EQ(::pthread_join(id, nullptr), 0);
    EXPECT_TRUE(seen.unnamed);
    EXPECT_TRUE(seen.stable);
    EXPECT_TRUE(seen.no_guard);
    EXPECT_GT(seen.id, before);
}

// The process's initial thread is "main" on first use even though no start-up
// routine named it; a thread started with the C library stays unnamed.
TEST(ThreadInfoTest, InitialThreadIsMainWithoutTheStartUpRoutine) {
    // Starts as true, the wrong answer, so the test also fails if the new thread never writes its
    // result.
    bool initial_elsewhere = true;
    // The name is checked only when the test body itself runs on the initial thread; on another
    // thread "main" would not be the expected name.
    if (sys::unix::thread::is_initial_thread()) {
        const Thread t = thread::current();
        ASSERT_TRUE(t.name().is_some());
        EXPECT_EQ(std::string(t.name().value().data(), t.name().value().len()), "main");
    }
    pthread_t id;
    ASSERT_EQ(::pthread_create(
                  &id, nullptr,
                  [](void* p) -> void* {
                      *static_cast<bool*>(p) = sys::unix::thread::is_initial_thread();
                      return nullptr;
                  },
                  &initial_elsewhere),
              0);
    ASSERT_EQ(::pthread_join(id, nullptr), 0);
    EXPECT_FALSE(initial_elsewhere);
}

// A thread-local whose destructor runs after the record's: it was first
// touched after the record was made.
struct LateReader {
    // Null until the test sets it on the stored value, so temporaries destroyed while the variable
    // is being initialised report nothing.
    std::atomic<int>* outcome = nullptr;  // 1: no handle any more; 2: a handle
    ~LateReader() {
        if (outcome != nullptr) outcome->store(sys_common::thread_info::current_thread().is_none() ? 1 : 2);
    }
};
QUON_THREAD_LOCAL(LateReader, LATE_READER, LateReader());

struct LateCurrent {
    // Set only on the stored value, inside the thread. Without it, destroying a temporary during
    // initialisation would already call current().
    bool armed = false;
    ~LateCurrent() {
        if (armed) (void)thread::current();
    }
};
QUON_THREAD_LOCAL(LateCurrent, LATE_CURRENT, LateCurrent());

TEST(ThreadInfoTest, RecordIsGoneAfterThreadLocalDestruction) {
    // Stays 0 if the destructor never ran, which the check for 1 also catches.
    std::atomic<int> outcome{0};
    std::thread([&] {
        (void)thread::current();
        // The order matters: current() above makes the record first, then this first access
        // registers LATE_READER. Thread-local destructors run in registration order, so the record
        // is already gone when ~LateReader asks for it. With the two lines swapped the outcome
        // would be 2.
        LATE_READER.with([&](LateReader& r) { r.outcome = &outcome; });
    }).join();
    EXPECT_EQ(outcome.load(), 1);
}

TEST(ThreadInfoDeathTest, CurrentAfterDestructionPanics) {
    EXPECT_DEATH(std::thread([] {
                     (void)thread::current();
                     // Arms the destructor after the record exists, so current() is called at
                     // thread exit with the record already destroyed. The panic comes from there
                     // and not from the closure.
                     LATE_CURRENT.with([](LateCurrent& c) { c.armed = true; });
                 }).join(),
                 "panicked at 'use of lode::thread::current\\(\\) is not possible after the thread's local data "
                 "has been destroyed'");
}

TEST(ThreadInfoDeathTest, SetTwicePanics) {
    EXPECT_DEATH(std::thread([] {
                     // A fresh thread has no record yet, so this first call succeeds and the
                     // second one meets the assertion. On the test's own thread an earlier
                     // current() could have filled the record already.
                     sys_common::thread_info::set(None, Thread::new_(None));
                     sys_common::thread_info::set(None, Thread::new_(None));
                 }).join(),
                 "panicked at 'assertion failed: c.borrow\\(\\).is_none\\(\\)'");
}

TEST(RefCellDeathTest, ConflictingBorrowsPanic) {
    cell::RefCell<int> c(1);
    {
        // Shared borrows may overlap, and each blocks an exclusive one until it is dropped. The
        // try_ forms report the conflict as an error, where the plain forms used further down
        // panic.
        auto shared = c.borrow();
        auto again = c.borrow();
        EXPECT_TRUE(c.try_borrow_mut().is_err());
        EXPECT_EQ(*shared + *again, 2);
    }
    {
        // The previous block had to end first: both shared borrows must be released before an
        // exclusive one is granted. This one in turn ends with its block, so the read after it
        // succeeds.
        auto exclusive = c.borrow_mut();
        *exclusive = 5;
        EXPECT_TRUE(c.try_borrow().is_err());
    }
    EXPECT_EQ(*c.borrow(), 5);
    EXPECT_DEATH(
        {
            auto shared = c.borrow();
            auto exclusive = c.borrow_mut();
        },
        "panicked at 'already borrowed: BorrowMutError'");
    EXPECT_DEATH(
        {
            auto exclusive = c.borrow_mut();
            auto shared = c.borrow();
        },
        "panicked at 'already mutably borrowed: BorrowError'");
}

// ---- spawning, joining, naming ----

TEST(SpawnTest, NamedThreadsJoinWithTheirResults) {
    // The name is copied into an owned string on the thread itself, so the result does not depend
    // on the handle's storage after the thread ends.
    auto a = Builder().name(String::from("alpha")).spawn([] {
        return std::string(to_std(thread::current().name().unwrap()));
    });
    auto b = Builder().name(String::from("beta")).stack_size(1 << 20).spawn([] {
        return std::make_unique<int>(7);  // a move-only result
    });
    ASSERT_TRUE(a.is_ok() && b.is_ok());
    EXPECT_EQ(to_std(a.value().thread().name().unwrap()), "alpha");
    EXPECT_EQ(static_cast<thread::JoinHandle<std::string>&&>(a.value()).join().unwrap(), "alpha");
    EXPECT_EQ(*static_cast<thread::JoinHandle<std::unique_ptr<int>>&&>(b.value()).join().unwrap(), 7);

    // Covers a closure with no return value: its join still gives a result to test for success,
    // and the write to `ran` is visible once join returns.
    std::atomic<bool> ran{false};
    auto v = thread::spawn([&] { ran = true; });
    EXPECT_TRUE(static_cast<decltype(v)&&>(v).join().is_ok());
    EXPECT_TRUE(ran.load());
}

// The platform takes at most 15 bytes; the thread's own name stays whole.
TEST(SpawnTest, PlatformNameIsTheLongestPrefixOfAtMost15BytesOnACharBoundary) {
    struct Case {
        const char* name;
        const char* platform;
    };
    // The last row is cut by characters of three bytes: 2 + 4 * 3 = 14 bytes fit, while a fifth
    // character would end at byte 17. The platform name therefore stops at 14, one byte short of
    // the limit, and never holds part of a character.
    const Case cases[] = {
        {"short", "short"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"sixteen-bytes-xy", "sixteen-bytes-x"},
        {"abcdefghijklmn\xC3\xA9", "abcdefghijklmn"},   // é would end at byte 16
        {"abcdefghijklm\xC3\xA9z", "abcdefghijklm\xC3\xA9"},  // é ends at byte 15
        {"ab\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "ab\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        auto handle = Builder().name(String::from(str::from_utf8_unchecked(c.name, std::strlen(c.name))))
                          .spawn([] {
                              // The kernel's names need 16 bytes with the final zero, so this
                              // buffer cannot be what shortens a name.
                              char buf[64] = {};
                              ::pthread_getname_np(::pthread_self(), buf, sizeof buf);
                              return std::make_pair(std::string(buf),
                                                    std::string(to_std(thread::current().name().unwrap())));
                          })
                          .unwrap();
        const auto names = static_cast<decltype(handle)&&>(handle).join().unwrap();
        EXPECT_EQ(names.first, c.platform) << c.name;
        EXPECT_EQ(names.second, c.name);
    }
}

TEST(SpawnDeathTest, NameWithZeroBytePanics) {
    // The length 3 is given explicitly because strlen would stop at the zero byte and see only
    // "a". The 1 in the expected message is the position of that byte.
    EXPECT_DEATH((void)Builder().name(String::from(str::from_utf8_unchecked("a\0b", 3))).spawn([] {}),
                 "panicked at 'thread name may not contain interior null bytes: NulError\\(1, ");
}

// A closure that counts its live copies and whether it ran.
struct Probe {
    // Raised by every constructor, moves included, and lowered by the destructor. However often
    // spawn moves the closure around, the count returns to 0 only when each copy has been
    // destroyed.
    std::atomic<int>* live;
    std::atomic<bool>* ran;
    Probe(std::atomic<int>* l, std::atomic<bool>* r) : live(l), ran(r) { ++*live; }
    Probe(const Probe& o) : live(o.live), ran(o.ran) { ++*live; }
    Probe(Probe&& o) noexcept : live(o.live), ran(o.ran) { ++*live; }
    ~Probe() { --*live; }
    void operator()() const { *ran = true; }
};

// A real refusal: no 64 TiB stack can be mapped.
TEST(SpawnTest, CreateFailureDestroysTheClosureUnrunAndReturnsTheError) {
    std::atomic<int> live{0};
    std::atomic<bool> ran{false};
    {
        auto r = Builder().stack_size(usize{1} << 46).spawn(Probe(&live, &ran));
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(EAGAIN)));
    }
    EXPECT_EQ(live.load(), 0);
    EXPECT_FALSE(ran.load());

    // The same path again with a planned error. Using EPERM here, where the real refusal gave
    // EAGAIN, shows that the platform's code is passed on and not replaced by a fixed one.
    fault::Scope scope;
    fault::fail(Call::PthreadCreate, EPERM);
    auto r = Builder().spawn(Probe(&live, &ran));
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(EPERM)));
    EXPECT_EQ(live.load(), 0);
    EXPECT_FALSE(ran.load());
}

// The sizes handed to the attribute call, from the seam's records.
std::vector<usize> stack_sizes_passed(usize request) {
    // Starts a new record for each request, so sizes from an earlier call do not show up in this
    // result. An error planned by the caller has to survive this call, as the EINVAL case below
    // depends on it.
    fault::record();
    auto handle = Builder().stack_size(request).spawn([] {}).unwrap();
    static_cast<decltype(handle)&&>(handle).join().unwrap();
    std::vector<usize> sizes;
    usize n = 0;
    // `n` is an out-parameter: it receives the number of records behind the returned pointer.
    const fault::Record* records = fault::records(n);
    for (usize i = 0; i < n; ++i)
        if (records[i].call == Call::PthreadAttrSetstacksize) sizes.push_back(records[i].amount);
    return sizes;
}

TEST(NativeThreadTest, StackSizeIsRaisedToThePlatformMinimumAndRoundedAfterEinval) {
    fault::Scope scope;
    const usize min = static_cast<usize>(::sysconf(_SC_THREAD_STACK_MIN));
    const usize page = static_cast<usize>(::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(stack_sizes_passed(1000), std::vector<usize>{min});
    EXPECT_EQ(stack_sizes_passed(1 << 20), std::vector<usize>{1 << 20});
    // Makes the first attribute call fail, so spawn tries again with the size rounded up to whole
    // pages. Both attempts are recorded, the failed one included. With 4096-byte pages, (100000 +
    // 4095) / 4096 is 25, and 25 * 4096 gives 102400.
    fault::fail(Call::PthreadAttrSetstacksize, EINVAL);
    const usize rounded = (100000 + page - 1) / page * page;
    EXPECT_EQ(stack_sizes_passed(100000), (std::vector<usize>{100000, rounded}));
}

TEST(NativeThreadDeathTest, AttributeAndJoinFailuresPanic) {
    // Only EINVAL leads to the rounded second attempt; with any other error the code is compared
    // with EINVAL and the assertion fails.
    EXPECT_DEATH(
        {
            fault::fail(Call::PthreadAttrSetstacksize, EPERM);
            (void)Builder().spawn([] {});
        },
        "panicked at 'assertion failed: `\\(left == right\\)`\n  left: `" + std::to_string(EPERM) +
            "`,\n right: `" + std::to_string(EINVAL) + "`'");
    // The count 2 makes the rounded second attempt fail as well. That one must return 0, so the
    // assertion now shows 0 on the right.
    EXPECT_DEATH(
        {
            fault::fail(Call::PthreadAttrSetstacksize, EINVAL, 2);
            (void)Builder().spawn([] {});
        },
        "panicked at 'assertion failed: `\\(left == right\\)`\n  left: `" + std::to_string(EINVAL) +
            "`,\n right: `0`'");
    // The error is planned after the spawn, so the thread exists and only the join fails.
    EXPECT_DEATH(
        {
            auto handle = thread::spawn([] {});
            fault::fail(Call::PthreadJoin, ESRCH);
            (void)static_cast<decltype(handle)&&>(handle).join();
        },
        "panicked at 'failed to join thread: No such process \\(os error 3\\)'");
}

// The stack queries: the top and the size of the calling thread's stack,
// which holds the thread's own locals and is at least the size asked for.
TEST(NativeThreadTest, StackQueriesDescribeTheThreadsOwnStack) {
    constexpr usize REQUEST = usize{1} << 20;
    auto handle = Builder().stack_size(REQUEST).spawn([] {
                              int local = 0;
                              const auto top = reinterpret_cast<uintptr_t>(
                                  sys::unix::compat::pthread_get_stackaddr_np(::pthread_self()));
                              const usize size = sys::unix::compat::pthread_get_stacksize_np(::pthread_self());
                              // The address of a local marks a point in use on this stack. It must
                              // lie in the range from top - size up to, but not including, top,
                              // because the stack grows down from its top.
                              const auto here = reinterpret_cast<uintptr_t>(&local);
                              return size >= REQUEST && here < top && here >= top - size;
                          }).unwrap();
    EXPECT_TRUE(static_cast<decltype(handle)&&>(handle).join().unwrap());
}

TEST(NativeThreadTest, DroppedHandleDetaches) {
    fault::Scope scope;
    fault::record();
    std::atomic<bool> ran{false};
    { auto handle = thread::spawn([&] { ran = true; }); }
    // The detach is made by the thread that drops the handle, which is this one, so it appears in
    // this thread's record.
    EXPECT_EQ(fault::count_of(Call::PthreadDetach), 1u);
    // A detached thread cannot be joined, so the test polls. The wait also keeps `ran` alive while
    // the closure still has to write to it.
    EXPECT_TRUE(eventually([&] { return ran.load(); }));
}

// ---- parking ----

TEST(ParkerTest, UnparkBeforeParkIsConsumedOnceAndDoesNotAccumulate) {
    // Takes the two threads through the test: 1 means both early unparks are done, 2 means the
    // first park has returned. Without the wait for 1, the thread could park between the two
    // unparks and consume them one by one.
    std::atomic<int> step{0};
    std::atomic<bool> released{false};
    bool released_seen = false;
    auto handle = thread::spawn([&] {
        EXPECT_TRUE(eventually([&] { return step.load() == 1; }));
        thread::park();  // the pending notification: returns at once
        step = 2;
        thread::park();  // blocks until the next unpark
        released_seen = released.load();
    });
    handle.thread().unpark();
    handle.thread().unpark();  // does not add a second notification
    step = 1;
    ASSERT_TRUE(eventually([&] { return step.load() == 2; }));
    // Set before the unpark, so the woken thread must see true. Had the two early unparks counted
    // separately, the second park would return at once and could read false.
    released = true;
    handle.thread().unpark();
    static_cast<decltype(handle)&&>(handle).join().unwrap();
    EXPECT_TRUE(released_seen);
}

TEST(ParkerTest, ParkTimeoutWaitsOnceAtMost) {
    fault::Scope scope;
    fault::record();
    // A zero timeout: at most the one timed wait, and it returns.
    thread::park_timeout(time::Duration::ZERO);
    thread::park_timeout_ms(0);
    // One timed wait for each of the two calls above is the most allowed; a loop that waited again
    // after the timeout would exceed it.
    EXPECT_LE(fault::count_of(Call::CondTimedwait), 2u);
    // A pending notification: no wait at all.
    fault::record();
    // The thread notifies itself, and the next park must consume that without waiting. If it were
    // missed, the one-hour timeout would make the test hang visibly.
    thread::current().unpark();
    thread::park_timeout(time::Duration::from_secs(3600));
    EXPECT_EQ(fault::count_of(Call::CondTimedwait), 0u);
}

TEST(ParkerTest, ParkTimeoutReturnsEarlyOnUnpark) {
    std::atomic<bool> done{false};
    auto handle = thread::spawn([&] {
        thread::park_timeout(time::Duration::from_millis(900));
        done = true;
    });
    // Unpark until it returns: a notification before or during the wait
    // ends it either way.
    EXPECT_TRUE(eventually([&] {
        // Repeating this is harmless, since notifications do not add up: at most one is pending at
        // a time.
        handle.thread().unpark();
        return done.load();
    }));
    static_cast<decltype(handle)&&>(handle).join().unwrap();
}

TEST(ParkerTest, PingPongLosesNoWakeUp) {
    std::atomic<int> turn{0};
    constexpr int ROUNDS = 2000;
    // Taken before the spawn so that the closure can wake this thread through its handle.
    const Thread main = thread::current();
    auto handle = thread::spawn([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            while (turn.load() != 1) thread::park();
            // The turn changes before the unpark. In the other order the main thread could wake,
            // still see 1, use up its notification and park again with nobody left to wake it.
            turn = 0;
            main.unpark();
        }
    });
    for (int i = 0; i < ROUNDS; ++i) {
        // The same order on this side. Both sides test `turn` in a loop around park, because a
        // park may return at once on a notification left from an earlier round. A lost wake-up
        // shows as a hang.
        turn = 1;
        handle.thread().unpark();
        while (turn.load() != 0) thread::park();
    }
    static_cast<decltype(handle)&&>(handle).join().unwrap();
}

TEST(ParkerDeathTest, ImpossibleStatesPanic) {
    // A parker's state word is its first member.
    struct Cases {
        usize state;
        void (*act)(sys_common::thread_parker::Parker&);
        const char* message;
    };
    // 7 is a state that none of the three operations accepts. Each has its own message, so the
    // expected text also tells which one noticed the bad state.
    const Cases cases[] = {
        {7, [](sys_common::thread_parker::Parker& p) { p.park(); }, "panicked at 'inconsistent park state'"},
        {7, [](sys_common::thread_parker::Parker& p) { p.park_timeout(time::Duration::ZERO); },
         "panicked at 'inconsistent park_timeout state'"},
        {7, [](sys_common::thread_parker::Parker& p) { p.unpark(); }, "panicked at 'inconsistent state in unpark'"},
    };
    for (const Cases& c : cases) {
        EXPECT_DEATH(
            {
                sys_common::thread_parker::Parker p;
                reinterpret_cast<std::atomic<usize>*>(&p)->store(c.state);
                c.act(p);
            },
            c.message);
    }
}

// ---- sleeping ----

std::atomic<int> alarms{0};
// Keeps to one atomic addition, because a signal handler may interrupt any code and must not lock
// or allocate.
void on_alarm(int) { alarms.fetch_add(1); }

TEST(SleepTest, SignalsDoNotShortenTheSleep) {
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = on_alarm;
    action.sa_flags = 0;  // no SA_RESTART: the sleep is interrupted
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
    itimerval timer = {};
    // First alarm after 3 ms, then one every 3 ms: about 20 fall within the 60 ms sleep.
    timer.it_interval.tv_usec = 3000;
    timer.it_value.tv_usec = 3000;
    alarms = 0;
    ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);

    const auto start = std::chrono::steady_clock::now();
    thread::sleep(time::Duration::from_millis(60));
    const auto slept = std::chrono::steady_clock::now() - start;

    // A zeroed timer stops the alarms. This comes before the old handler is restored, because a
    // SIGALRM arriving under the default action would end the process.
    timer = {};
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    EXPECT_GE(slept, std::chrono::milliseconds(60));
    // Without this the test could pass with no signal having arrived at all.
    EXPECT_GT(alarms.load(), 0);
}

TEST(SleepTest, InterruptedChunksAreResumedAndZeroMakesNoCall) {
    fault::Scope scope;
    fault::record();
    thread::sleep(time::Duration::ZERO);
    thread::sleep_ms(0);
    EXPECT_EQ(fault::count_of(Call::Nanosleep), 0u);
    // Three planned interruptions and then one call that succeeds make the four calls counted
    // below; the interrupted ones count too.
    fault::fail(Call::Nanosleep, EINTR, 3);
    thread::sleep(time::Duration::from_micros(100));
    EXPECT_EQ(fault::count_of(Call::Nanosleep), 4u);
}

TEST(SleepDeathTest, OtherSleepErrorsPanic) {
    // EINTR is the one error after which a sleep goes on, so any other code fails the comparison
    // with it.
    EXPECT_DEATH(
        {
            fault::fail(Call::Nanosleep, EINVAL);
            thread::sleep_ms(1);
        },
        "panicked at 'assertion failed: `\\(left == right\\)`\n  left: `" + std::to_string(EINVAL) +
            "`,\n right: `" + std::to_string(EINTR) + "`'");
}

TEST(ConcurrencyTest, AvailableConcurrencyIsTheOnlineProcessorCount) {
    const auto n = thread::available_concurrency();
    ASSERT_TRUE(n.is_ok());
    EXPECT_EQ(n.value(), static_cast<usize>(::sysconf(_SC_NPROCESSORS_ONLN)));
    // Begins after the successful query, which needs the real sysconf; from here the planned error
    // must come back as the result's error.
    fault::Scope scope;
    fault::fail(Call::Sysconf, EINVAL);
    const auto failed = thread::available_concurrency();
    ASSERT_TRUE(failed.is_err());
    EXPECT_EQ(failed.error().raw_os_error(), Option<i32>(Some(EINVAL)));
    thread::yield_now();
}

// ---- Debug texts ----

TEST(ThreadDebugTest, Texts) {
    const Thread named = Thread::new_(Some(String::from("dbg")));
    // Read from the handle, because ids depend on how many handles earlier tests have made.
    const std::string id = std::to_string(named.id().as_u64());
    EXPECT_EQ(render<"{:?}">(named.id()), "ThreadId(" + id + ")");
    EXPECT_EQ(render<"{:?}">(named), "Thread { id: ThreadId(" + id + "), name: Some(\"dbg\") }");
    const Thread unnamed = Thread::new_(None);
    EXPECT_EQ(render<"{:?}">(unnamed),
              "Thread { id: ThreadId(" + std::to_string(unnamed.id().as_u64()) + "), name: None }");
    EXPECT_EQ(render<"{:?}">(Builder()), "Builder { name: None, stack_size: None }");
    EXPECT_EQ(render<"{:?}">(Builder().name(String::from("w")).stack_size(4096)),
              "Builder { name: Some(\"w\"), stack_size: Some(4096) }");
    auto handle = thread::spawn([] {});
    EXPECT_EQ(render<"{:?}">(handle), "JoinHandle { .. }");
    static_cast<decltype(handle)&&>(handle).join().unwrap();
}

// ---- min_stack, each setting in a fresh process ----

std::string run_probe(std::vector<std::string> env, int& status) {
    // A probe that could not be run yields text starting with "!", which matches no expected
    // output, so the reason appears in the failed comparison.
    const test::ProbeRun run = test::run_probe(QUON_THREAD_PROBE, {QUON_THREAD_PROBE}, env);
    status = run.status;
    return run.failure.empty() ? run.output : "!" + run.failure;
}

TEST(MinStackTest, ReadOnceFromTheEnvironment) {
    struct Case {
        std::vector<std::string> env;
        const char* expected;
    };
    // 4194304 is 4 * 1024 * 1024 and is taken as given. Unset, with a unit suffix, negative or not
    // valid UTF-8, the setting falls back to 2097152, which is 2 MiB. Each row asks twice within
    // one process and must get the same answer.
    const Case cases[] = {
        {{"QUON_MIN_STACK=4194304"}, "first 4194304\nagain 4194304\n"},
        {{}, "first 2097152\nagain 2097152\n"},
        {{"QUON_MIN_STACK=4MiB"}, "first 2097152\nagain 2097152\n"},
        {{"QUON_MIN_STACK=-1"}, "first 2097152\nagain 2097152\n"},
        {{"QUON_MIN_STACK=\xff"}, "first 2097152\nagain 2097152\n"},
    };
    for (const Case& c : cases) {
        int status = 0;
        EXPECT_EQ(run_probe(c.env, status), c.expected) << (c.env.empty() ? "unset" : c.env[0]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

}  // namespace
}  // namespace quon
