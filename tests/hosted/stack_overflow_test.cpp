// The stack-overflow guard: overflow reports and plain faults in a helper
// process of their own (one case per run), the handler's reading of the
// per-thread record without creating it, and the set-up panics.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/probe.hpp"

#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys/unix/stack_overflow.hpp"
#include "hosted/sys/unix/thread_guard.hpp"
#include "hosted/sys_common/thread_info.hpp"
#include "hosted/thread/mod.hpp"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUON_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUON_UNDER_TSAN 1
#endif

namespace quon {
namespace {

using sys::unix::fault::Call;
namespace guard = sys::unix::thread::guard;
namespace stack_overflow = sys::unix::stack_overflow;

struct Outcome {
    std::string err;  // everything the helper wrote to descriptor 2
    int status = 0;
};

// Runs the helper on `mode` with descriptor 2 on a pipe and returns what it
// wrote and how it ended. The helper's address sanitizer, if any, leaves
// SIGSEGV, SIGBUS and the alternate stacks to the library, as the cases
// need (the library would leave the sanitizer's in place). A helper still running after 10
// seconds has hung: it is killed and the case fails on its status.
Outcome run_probe(const char* mode) {
    const test::ProbeRun run = test::run_probe(
        QUON_OVERFLOW_PROBE, {QUON_OVERFLOW_PROBE, mode},
        std::vector<std::string>{"ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:use_sigaltstack=0"},
        test::Captured::Stderr, std::chrono::seconds(10));
    if (run.failure == "pipe" || run.failure.rfind("spawn", 0) == 0) return {"!" + run.failure, -1};
    return {run.output, run.status};
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

#define SKIP_UNDER_TSAN()                                                                    \
    do {                                                                                     \
        if (QUON_UNDER_TSAN_VALUE) GTEST_SKIP() << "ThreadSanitizer owns the fault signals"; \
    } while (0)
#ifdef QUON_UNDER_TSAN
constexpr bool QUON_UNDER_TSAN_VALUE = true;
#else
constexpr bool QUON_UNDER_TSAN_VALUE = false;
#endif

bool stack_unlimited() {
    rlimit limit;
    return ::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
}

const std::string REPORT_MAIN = "\nthread 'main' has overflowed its stack\nfatal runtime error: stack overflow\n";

TEST(StackOverflowProbeTest, HowEachCaseEnds) {
    SKIP_UNDER_TSAN();
    if (stack_unlimited()) GTEST_SKIP() << "an unlimited stack gets no main-thread guard";
    struct Case {
        const char* mode;
        std::string err;
        std::string ending;
    };
    const std::string abort_end = "signal " + std::to_string(SIGABRT);
    const std::string segv_end = "signal " + std::to_string(SIGSEGV);
    const Case cases[] = {
        {"main", REPORT_MAIN, abort_end},
        {"thread", "\nthread '<unknown>' has overflowed its stack\nfatal runtime error: stack overflow\n",
         abort_end},
        {"named-thread", "\nthread 'worker' has overflowed its stack\nfatal runtime error: stack overflow\n",
         abort_end},
        // A fault outside every guard gets the signal's own ending.
        {"null", "", segv_end},
        // The program's own handler stays and runs; SIGBUS still goes to
        // the library.
        {"foreign", "SIGSEGV: own\nSIGBUS: library\nown handler ran\n", segv_end},
        // The handler runs on the program's alternate stack.
        {"altstack", "own alternate stack kept\n" + REPORT_MAIN, abort_end},
        // The guard's page is someone else's: no guard is recorded, and the
        // overflow ends as a plain fault.
        {"taken", "no guard recorded\n", segv_end},
    };
    for (const Case& c : cases) {
        const Outcome o = run_probe(c.mode);
        EXPECT_EQ(o.err, c.err) << c.mode;
        EXPECT_EQ(describe(o.status), c.ending) << c.mode;
    }
}

TEST(StackOverflowProbeTest, UnlimitedStackGetsNoMainGuard) {
    SKIP_UNDER_TSAN();
    const Outcome o = run_probe("unlimited");
    if (o.err == "cannot lift the stack limit\n") GTEST_SKIP() << "the hard stack limit is finite";
    EXPECT_EQ(o.err, "no guard recorded\nnothing mapped\n");
    EXPECT_EQ(describe(o.status), "exit 0");
}

TEST(StackOverflowProbeTest, AlternateStacksAreMadeAndReleased) {
    SKIP_UNDER_TSAN();
    const Outcome o = run_probe("stacks");
    const std::string ours = "main: 131072 bytes, page below ---p\n"
                             "thread: 131072 bytes, page below ---p\n"
                             "thread after join: released\n"
                             "main after cleanup: none\n"
                             "main stack: released\n";
    EXPECT_EQ(o.err, ours);
    EXPECT_EQ(describe(o.status), "exit 0");
}

TEST(StackOverflowProbeTest, HandlerMakesNoRecordOnAThreadWithout) {
    SKIP_UNDER_TSAN();
    const Outcome o = run_probe("unrecorded");
    EXPECT_EQ(o.err, "no record made\nno guard\nSIGSEGV: default\n");
    EXPECT_EQ(describe(o.status), "exit 0");
}

// ---- the per-thread guard without a record being made ----

TEST(StackGuardIfPresentTest, ReadsOnlyWhatIsThere) {
    // A thread the library did not start: nothing to read, and reading it
    // makes nothing, so the next handle gets the next id.
    std::thread([] {
        const u64 before = thread::Thread::new_(None).id().as_u64();
        EXPECT_TRUE(sys_common::thread_info::stack_guard_if_present().is_none());
        EXPECT_EQ(thread::Thread::new_(None).id().as_u64(), before + 1);
    }).join();
    // A spawned thread has its range recorded.
    thread::spawn([] {
        const Option<guard::Guard> present = sys_common::thread_info::stack_guard_if_present();
        ASSERT_TRUE(present.is_some());
        EXPECT_TRUE(present == sys_common::thread_info::stack_guard());
    }).join().unwrap();
}

// ---- the main thread's guard page ----

// The guard page never replaces a mapping: it is asked for where nothing is
// mapped, and a page found taken means no guard rather than a failure.
TEST(MainGuardTest, TakenPageMeansNoGuard) {
    if (stack_unlimited()) GTEST_SKIP() << "an unlimited stack gets no main-thread guard";
    sys::unix::fault::Scope scope;
    sys::unix::fault::record();
    sys::unix::fault::fail(Call::Mmap, EEXIST);
    EXPECT_TRUE(guard::init().is_none());
    usize count = 0;
    const sys::unix::fault::Record* records = sys::unix::fault::records(count);
    usize mmaps = 0;
    for (usize i = 0; i < count; ++i) {
        if (records[i].call != Call::Mmap) continue;
        ++mmaps;
        EXPECT_EQ(records[i].amount, static_cast<usize>(::sysconf(_SC_PAGESIZE)));
        EXPECT_NE(records[i].detail & MAP_FIXED_NOREPLACE, 0u);
        EXPECT_EQ(records[i].detail & MAP_FIXED, 0u);
    }
    EXPECT_EQ(mmaps, 1u);
    EXPECT_EQ(sys::unix::fault::count_of(Call::Mprotect), 0u);
}

// ---- set-up failures ----

// Puts the (forked) death-test child back in the state of a program before
// start-up: default fault actions and no alternate stack, whatever a
// sanitizer set up.
void as_before_start_up() {
    ::signal(SIGSEGV, SIG_DFL);
    ::signal(SIGBUS, SIG_DFL);
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
}

TEST(StackOverflowDeathTest, SetUpPanics) {
    SKIP_UNDER_TSAN();
    struct Case {
        Call call;
        bool main_guard;  // guard::init, else stack_overflow::init
        const char* message;
    };
    const Case cases[] = {
        {Call::Mmap, false, "failed to allocate an alternative stack"},
        {Call::Mprotect, false, "failed to set up alternative stack guard page"},
        {Call::Mmap, true, "failed to allocate a guard page"},
        {Call::Mprotect, true, "failed to protect the guard page"},
    };
    for (const Case& c : cases) {
        if (c.main_guard && stack_unlimited()) continue;
        const std::string expected = std::string("panicked at '") + c.message + "'";
        EXPECT_DEATH(
            {
                as_before_start_up();
                sys::unix::fault::fail(c.call, ENOMEM);
                if (c.main_guard)
                    (void)guard::init();
                else
                    stack_overflow::init();
            },
            expected)
            << c.message;
    }
}

}  // namespace
}  // namespace quon
