// The exit-callback queue. Every case drains the process-wide queue, which
// can happen once per process, so each runs in a fresh copy of the test
// program (the re-executing death-test style) and reports what happened on
// standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "hosted/io/print.hpp"
#include "hosted/sys_common/at_exit_imp.hpp"

namespace {

using namespace quon;
namespace at_exit_imp = sys_common::at_exit_imp;

std::string& events() {
    static std::string log;
    return log;
}

// A callable that notes whether it ran or was destroyed unrun; a step below
// `last` registers the next step when it runs.
class Step {
public:
    Step(int n, int last) : n_(n), last_(last) {}
    Step(Step&& other) noexcept : n_(other.n_), last_(other.last_), done_(other.done_) { other.done_ = true; }
    ~Step() {
        if (!done_) events() += "dropped" + std::to_string(n_) + " ";
    }

    void operator()() {
        done_ = true;
        events() += "ran" + std::to_string(n_) + " ";
        if (n_ < last_ && !sys_common::at_exit(Step(n_ + 1, last_)))
            events() += "refused" + std::to_string(n_ + 1) + " ";
    }

private:
    int n_;
    int last_;
    bool done_ = false;
};

// What is waiting in the pipe, without blocking.
std::string drain(int fd) {
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
}

struct Case {
    const char* name;
    std::function<void()> run;  // registers, drains, and may register again
    const char* events;
};

const Case cases[] = {
    // Pass 1 runs step 1, which queues step 2 for pass 2, ... Pass 10 runs
    // step 10, whose registration fails: the queue is shut down.
    {"a chain of registrations runs one step per pass, ten passes in all",
     [] {
         (void)sys_common::at_exit(Step(1, 11));
         at_exit_imp::cleanup();
     },
     "ran1 ran2 ran3 ran4 ran5 ran6 ran7 ran8 ran9 ran10 dropped11 refused11 "},
    {"callables of one pass run in the order they were registered",
     [] {
         (void)sys_common::at_exit(Step(1, 1));
         (void)sys_common::at_exit(Step(2, 2));
         (void)sys_common::at_exit(Step(3, 3));
         at_exit_imp::cleanup();
     },
     "ran1 ran2 ran3 "},
    {"registration after the drain fails and drops the callable unrun",
     [] {
         at_exit_imp::cleanup();
         if (!sys_common::at_exit(Step(7, 7))) events() += "refused7 ";
     },
     "dropped7 refused7 "},
    // The first print creates standard output, which queues its cleanup
    // behind what the printing callable queued before: "x" is still buffered
    // when B looks, and written out by the time C does.
    {"standard output first used during the drain is flushed in the next pass",
     [] {
         int p[2];
         if (::pipe(p) != 0 || ::dup2(p[1], 1) != 1 || ::fcntl(p[0], F_SETFL, O_NONBLOCK) != 0) std::abort();
         const int reader = p[0];
         auto look = [reader](const char* who) { return [reader, who] { events() += std::string(who) + "=" + drain(reader) + " "; }; };
         (void)sys_common::at_exit([look] {
             events() += "A ";
             (void)sys_common::at_exit(look("B"));
             print<"x">();
             (void)sys_common::at_exit(look("C"));
         });
         at_exit_imp::cleanup();
     },
     "A B= C=x "},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AtExitDeathTest : public ::testing::TestWithParam<Case> {};

TEST_P(AtExitDeathTest, Drain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Case& c = GetParam();
    EXPECT_EXIT(
        {
            c.run();
            std::fputs(("<" + events() + ">").c_str(), stderr);
            std::fflush(stderr);
            ::_exit(0);  // a normal exit would drain a second time
        },
        ::testing::ExitedWithCode(0), "^<" + std::string(c.events) + ">$")
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, AtExitDeathTest, ::testing::ValuesIn(cases));

TEST(AtExitQueueDeathTest, SecondDrainPanics) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            at_exit_imp::cleanup();
            at_exit_imp::cleanup();
        },
        "panicked at 'assertion failed: queue != DONE'");
}

}  // namespace
