// Panics that need a process of their own (support/panic_probe.cpp): the
// report once per process, thread names, the output capture, the
// nested-panic aborts, failed raises, foreign exceptions, thread exit and
// cancellation through a catch frame, the backtrace lock, and the backtrace
// setting. Each case is checked by its whole standard error and by how the
// process ended.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <string>
#include <vector>

#include "support/probe.hpp"

namespace quon {
namespace {

using test::Captured;

struct Outcome {
    std::string err;     // with every "<dir>/<file>.cpp:<line>:<col>" shown as "<file>.cpp:L"
    std::string ending;  // "exit N" or "signal N"
};

// Each backtrace block folds into one line naming its style; its layout is
// checked by the backtrace tests. A block is the header, the lines that
// start with a space (frames, further symbols, source lines), and in the
// short style the closing note.
std::string fold_backtraces(const std::string& text) {
    const std::string note =
        "note: Some details are omitted, run with `QUON_BACKTRACE=full` for a verbose backtrace.\n";
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(at, next - at, "stack backtrace:\n") != 0) {
            out.append(text, at, next - at);
            at = next;
            continue;
        }
        at = next;
        while (at < text.size() && text[at] == ' ') {
            const std::size_t e = text.find('\n', at);
            at = e == std::string::npos ? text.size() : e + 1;
        }
        if (text.compare(at, note.size(), note) == 0) {
            at += note.size();
            out += "<short backtrace>\n";
        } else {
            out += "<full backtrace>\n";
        }
    }
    return out;
}

Outcome run(const std::string& mode, std::vector<std::string> env = {}) {
    env.push_back("PATH=/usr/bin:/bin");
    const test::ProbeRun r = test::run_probe(QUON_PANIC_PROBE, {"panic_probe", mode}, env, Captured::Stderr);
    Outcome o;
    if (!r.failure.empty()) {
        o.ending = r.failure;
        return o;
    }
    const std::string folded = fold_backtraces(r.output);
    o.err = std::regex_replace(folded, std::regex("[^ ']*/([a-z_]+\\.cpp):[0-9]+:[0-9]+"), "$1:L");
    if (WIFEXITED(r.status)) o.ending = "exit " + std::to_string(WEXITSTATUS(r.status));
    if (WIFSIGNALED(r.status)) o.ending = "signal " + std::to_string(WTERMSIG(r.status));
    return o;
}

const std::string NOTE = "note: run with `QUON_BACKTRACE=1` environment variable to display a backtrace\n";
const std::string ABORT = "signal " + std::to_string(SIGABRT);
const std::string TRAP = "signal " + std::to_string(SIGILL);
const std::string CLEAN = "exit 0";
const std::string SHORT = "<short backtrace>\n";
const std::string FULL = "<full backtrace>\n";

struct Case {
    const char* mode;
    std::vector<std::string> env;
    std::string err;
    std::string ending;
};

TEST(PanicProcessTest, HowEachCaseEnds) {
    const std::vector<Case> cases = {
        // The note comes with the first report of the process only; a
        // spawned thread without a name is "<unnamed>".
        {"reports", {},
         "thread 'main' panicked at 'first', panic_probe.cpp:L\n" + NOTE + "caught: first\n"
         "thread '<unnamed>' panicked at 'second', panic_probe.cpp:L\njoined: second\n",
         CLEAN},
        {"uncaught", {},
         "thread 'main' panicked at 'nobody catches', panic_probe.cpp:L\n" + NOTE +
             "fatal runtime error: failed to initiate panic, error 5\n",
         ABORT},
        // The report goes into the capture, none to descriptor 2, and the
        // capture is back in its slot afterwards.
        {"capture", {},
         "captured: thread 'main' panicked at 'into the capture', panic_probe.cpp:L\n" + NOTE + "caught: into the capture\n",
         CLEAN},
        {"box-any", {}, "thread 'main' panicked at 'Box<Any>', panic_probe.cpp:L\n" + NOTE + "caught: not shown\n", CLEAN},
        // No hook runs for a resumed payload; an uncaught one still fails
        // to raise.
        {"resume", {}, "caught 7\nfatal runtime error: failed to initiate panic, error 5\n", ABORT},
        // The second report asks for a full backtrace (so no note), then
        // the trap.
        {"destructor", {},
         "thread 'main' panicked at 'first', panic_probe.cpp:L\n" + NOTE +
             "thread 'main' panicked at 'second', panic_probe.cpp:L\n" + FULL +
             "thread panicked while panicking. aborting.\n",
         TRAP},
        {"hook-panics", {}, "hook ran\nhook ran\nthread panicked while processing panic. aborting.\n", TRAP},
        {"hook-sets-hook", {}, "hook ran\nhook ran\nthread panicked while processing panic. aborting.\n", TRAP},
        {"set-hook", {},
         "thread 'main' panicked at 'first', panic_probe.cpp:L\n" + NOTE +
             "thread 'main' panicked at 'cannot modify the panic hook from a panicking thread', hook.cpp:L\n" + FULL +
             "thread panicked while panicking. aborting.\n",
         TRAP},
        {"bad-table", {},
         "thread 'main' panicked at 'through a bad table', panic_probe.cpp:L\n" + NOTE +
             "fatal runtime error: failed to initiate panic, error 3\n",
         ABORT},
        // The frames in between run their cleanups before the catch frame
        // gives up on the foreign exception.
        {"foreign", {}, "cleanup ran\nfatal runtime error: Quon cannot catch foreign exceptions\n", ABORT},
        // The C++ runtime ends the panic: the payload is destroyed first.
        {"not-rethrown", {}, "caught by C++\npayload dropped\nfatal runtime error: Quon panics must be rethrown\n",
         ABORT},
        // Thread exit and cancellation pass the catch frame: the thread's
        // destructors run and the thread ends.
        {"thread-exit", {}, "destructor ran\njoined\n", CLEAN},
        {"cancel", {}, "destructor ran\njoined, cancelled\n", CLEAN},
        // Under the backtrace lock no backtrace is attempted (it would wait
        // for this thread forever); after the lock is released the next
        // panic takes it as usual.
        {"lock", {"QUON_BACKTRACE=1"},
         "thread 'main' panicked at 'under the lock', panic_probe.cpp:L\ncaught: under the lock\n"
         "thread 'main' panicked at 'after', panic_probe.cpp:L\n" + SHORT + "caught: after\n",
         CLEAN},
        {"lock-nested", {},
         "thread 'main' panicked at 'first', panic_probe.cpp:L\n" + NOTE +
             "thread 'main' panicked at 'second', panic_probe.cpp:L\nthread panicked while panicking. aborting.\n",
         TRAP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const Outcome o = run(c.mode, c.env);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.ending, c.ending);
    }
}

TEST(PanicProcessTest, TheBacktraceSettingIsReadOnce) {
    const std::string report = "thread 'main' panicked at 'shown', panic_probe.cpp:L\n";
    const std::vector<Case> cases = {
        {"setting", {}, "setting off\nagain off\n" + report + NOTE, CLEAN},
        {"setting", {"QUON_BACKTRACE=0"}, "setting off\nagain off\n" + report + NOTE, CLEAN},
        {"setting", {"QUON_BACKTRACE=full"}, "setting full\nagain full\n" + report + FULL, CLEAN},
        {"setting", {"QUON_BACKTRACE=1"}, "setting short\nagain short\n" + report + SHORT, CLEAN},
        {"setting", {"QUON_BACKTRACE=yes"}, "setting short\nagain short\n" + report + SHORT, CLEAN},
        {"setting", {"QUON_BACKTRACE="}, "setting short\nagain short\n" + report + SHORT, CLEAN},
        {"setting", {"QUON_BACKTRACE=FULL"}, "setting short\nagain short\n" + report + SHORT, CLEAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.empty() ? "unset" : c.env[0]);
        const Outcome o = run(c.mode, c.env);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.ending, c.ending);
    }
}

}  // namespace
}  // namespace quon
