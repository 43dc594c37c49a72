// The start-up routine and shutdown, each case in a helper process started
// with the system's spawn call directly.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/probe.hpp"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// Clang announces the sanitizer through __has_feature and GCC through a macro of its own, so both
// are checked. The result only decides whether the stack overflow test is skipped.
#define QUON_RT_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QUON_RT_UNDER_TSAN 1
#endif

namespace {

const char* const PROBE = QUON_PROC_PROBE;

using quon::test::Captured;
using quon::test::run_probe;

// A death by signal maps below the range of real exit codes: SIGABRT, signal 6, gives -1006. A
// crash therefore cannot be mistaken for an expected status.
int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status); }

TEST(RtStartup, TextWithoutNewlineReachesThePipeAtExit) {
    auto run = run_probe(PROBE, {PROBE, "noline"});
    ASSERT_EQ(run.failure, "");
    // Without a newline the text can still sit in the output buffer when main returns, so it
    // arrives only if shutdown flushes it.
    EXPECT_EQ(run.output, "abc");
    EXPECT_EQ(exit_code(run.status), 0);
}

TEST(RtStartup, MainsCodeBecomesTheExitStatus) {
    // The system keeps only the low eight bits of an exit code, so 256 becomes 0 and -1 becomes
    // 255.
    const struct {
        const char* code;
        int status;
    } cases[] = {{"0", 0}, {"3", 3}, {"255", 255}, {"256", 0}, {"-1", 255}};
    for (const auto& k : cases) {
        auto run = run_probe(PROBE, {PROBE, "exit", k.code});
        ASSERT_EQ(run.failure, "") << k.code;
        EXPECT_EQ(exit_code(run.status), k.status) << k.code;
    }
}

// Runs the "links" case with the chosen standard descriptors closed; returns
// what it wrote on descriptor 3.
std::string links_with_closed(const std::vector<int>& closed) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return "pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order added, so both copies are in place before the chosen
    // descriptors are closed. The copy on 3 loses close-on-exec and is the helper's way to report
    // when its standard streams are closed.
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    const int devnull_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devnull_out, 1);
    for (int fd : closed) posix_spawn_file_actions_addclose(&actions, fd);
    char* argv[] = {const_cast<char*>(PROBE), const_cast<char*>("links"), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, PROBE, &actions, nullptr, argv, environ);
    // The parent's write end is closed next; while it stayed open, the reads below would not see
    // end of file after the helper exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    ::close(devnull_out);
    if (spawned != 0) return "spawn";
    std::string got;
    // The deadline is fixed once and the remaining time is worked out in each round, so many small
    // writes cannot stretch the total beyond 900 milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{report[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            ::kill(pid, SIGKILL);
            // The marker is added to what was read so far, so the comparison fails and still shows
            // how far the helper got.
            got += "timeout";
            break;
        }
        char buf[256];
        const ssize_t n = ::read(report[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    ::close(report[0]);
    // Waits after a timeout as well, since the killed helper would otherwise stay behind as a
    // zombie.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return got;
}

TEST(RtStartup, ClosedStandardDescriptorsBecomeTheNullDevice) {
    const std::vector<std::vector<int>> cases = {{0}, {1}, {2}, {0, 1, 2}};
    for (const auto& closed : cases) {
        const std::string got = links_with_closed(closed);
        std::string expected;
        for (int fd = 0; fd < 3; ++fd) {
            bool was_closed = false;
            for (int c : closed) was_closed |= c == fd;
            // Descriptor 1 is sent to the null device by links_with_closed itself, so it has that
            // target whether it was closed or not. Open ones are inherited and must match this
            // process's own links.
            if (was_closed || fd == 1) {
                expected += "/dev/null\n";
            } else {
                // readlink adds no terminator, so the zeroed array with one byte held back
                // supplies it.
                char target[256] = {};
                (void)!::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
                expected += std::string(target) + "\n";
            }
        }
        EXPECT_EQ(got, expected + "printed\n") << closed.size() << " closed, first " << closed[0];
    }
}

TEST(RtStartup, PanickingMainExits101AfterFlushing) {
    auto run = run_probe(PROBE, {PROBE, "panic"}, std::nullopt, Captured::Both);
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(exit_code(run.status), 101);
    // Position 0 means the panic message came out before the buffered "out", which has to follow
    // when the exit flushes it.
    EXPECT_EQ(run.output.find("thread 'main' panicked at 'boom'"), 0u) << run.output;
    EXPECT_NE(run.output.find("out"), std::string::npos) << run.output;
}

TEST(RtStartup, ProcessExitFlushesAndSkipsLocals) {
    auto run = run_probe(PROBE, {PROBE, "pexit"});
    ASSERT_EQ(run.failure, "");
    // The exact match also rules out text from locals: process exit flushes the buffer but runs no
    // destructors of the frames it leaves.
    EXPECT_EQ(run.output, "flushed");
    EXPECT_EQ(exit_code(run.status), 3);
}

TEST(RtStartup, ProcessExitFromAnotherThreadWhileStdoutIsLocked) {
    auto run = run_probe(PROBE, {PROBE, "pexit-thread"});
    ASSERT_EQ(run.failure, "");
    // Getting code 3 means the exit did not wait for the stdout lock held by another thread.
    EXPECT_EQ(exit_code(run.status), 3);
}

TEST(RtStartup, WriteToAClosedPipeIsBrokenPipe) {
    auto run = run_probe(PROBE, {PROBE, "brokenpipe"});
    ASSERT_EQ(run.failure, "");
    // Reporting an error at all requires SIGPIPE to be ignored, since its default action would end
    // the helper at the write.
    EXPECT_EQ(run.output, "BrokenPipe\n");
}

TEST(RtStartup, MainThreadOverflowNamesMain) {
#ifdef QUON_RT_UNDER_TSAN
    GTEST_SKIP() << "ThreadSanitizer owns the fault signals";
#endif
    // An address sanitizer in the helper leaves the fault signals to the library.
    auto run = run_probe(PROBE, {PROBE, "overflow"},
                         std::vector<std::string>{"ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:use_sigaltstack=0"},
                         Captured::Stderr);
    ASSERT_EQ(run.failure, "");
    EXPECT_NE(run.output.find("\nthread 'main' has overflowed its stack\nfatal runtime error: stack overflow\n"),
              std::string::npos)
        << run.output;
    // The process must end by abort after the message; ending by the original fault signal would
    // mean the handler did not finish its work.
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGABRT);
}

TEST(RtStartup, CleanupOnAnotherThreadKeepsTheMainAlternateStack) {
    auto run = run_probe(PROBE, {PROBE, "altstack"});
    ASSERT_EQ(run.failure, "");
    EXPECT_EQ(run.output, "enabled mapped\n");
    EXPECT_EQ(exit_code(run.status), 0);
}

TEST(RtStartup, PanickingExitCallableGivesOnePanicMessage) {
    auto run = run_probe(PROBE, {PROBE, "exit-panic"}, std::nullopt, Captured::Stderr);
    ASSERT_EQ(run.failure, "");
    size_t count = 0;
    // The search restarts one character after each hit, so every message is counted. A second
    // panic raised while the first is handled would make it two.
    for (size_t at = run.output.find("panicked at"); at != std::string::npos; at = run.output.find("panicked at", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << run.output;
    EXPECT_NE(run.output.find("'in exit callable'"), std::string::npos) << run.output;
    EXPECT_EQ(exit_code(run.status), 101);
}

}  // namespace
