// The standard streams and printing. In this process: the closed-descriptor
// rule through the fault seam, the Debug texts, a formatting function that
// prints while being printed, a write re-entered while the cell is borrowed,
// and output capture. In fresh helper processes (started with posix_spawn,
// their descriptors redirected): when text reaches descriptor 1, the
// shutdown flush, write failures for real, closed descriptors, and a
// shutdown that finds the lock busy.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "heap/fmt/format.hpp"
#include "hosted/io/impls.hpp"
#include "hosted/io/print.hpp"
#include "hosted/io/stdio.hpp"
#include "hosted/sys/unix/fault_control.hpp"

extern char** environ;

namespace {

using namespace quon;
namespace fault = sys::unix::fault;
using fault::Call;

Slice<const u8> bytes(const char* s) { return Slice<const u8>(reinterpret_cast<const u8*>(s), std::strlen(s)); }

std::string text_of(const Vec<u8>& v) {
    return v.len() == 0 ? std::string() : std::string(reinterpret_cast<const char*>(v.data()), v.len());
}

// What is waiting in a non-blocking pipe.
std::string available(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
}

// Descriptor 1 points into a pipe for the fixture's lifetime; standard
// output is flushed on the way in and out, so earlier and later text stays
// where it belongs.
class StdoutToPipe : public ::testing::Test {
protected:
    void SetUp() override {
        (void)io::stdout().flush();
        ASSERT_EQ(::pipe(pipe_), 0);
        ASSERT_EQ(::fcntl(pipe_[0], F_SETFL, O_NONBLOCK), 0);
        saved_ = ::dup(1);
        ASSERT_GE(saved_, 0);
        ASSERT_EQ(::dup2(pipe_[1], 1), 1);
    }
    void TearDown() override {
        (void)io::stdout().flush();
        ::dup2(saved_, 1);
        ::close(saved_);
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    std::string written() { return available(pipe_[0]); }

private:
    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};

// ---------------------------------------------------------------------------
// Closed-descriptor rule

struct RawCase {
    const char* name;
    Call call;
    int error;
    // Runs the operation; returns its success value, or -errno.
    long (*run)();
    long expected;
};

long outcome(const io::Result<usize>& r) {
    if (r.is_ok()) return static_cast<long>(r.value());
    return -static_cast<long>(r.error().raw_os_error().unwrap_or(-1));
}
long outcome(const io::Result<Unit>& r) {
    if (r.is_ok()) return 0;
    return -static_cast<long>(r.error().raw_os_error().unwrap_or(-1));
}

const RawCase raw_cases[] = {
    {"stdout write", Call::Write, EBADF, [] { return outcome(io::StdoutRaw::new_().write(bytes("abc"))); }, 3},
    {"stdout write_vectored", Call::Writev, EBADF,
     [] {
         const io::IoSlice bufs[] = {io::IoSlice(bytes("ab")), io::IoSlice(bytes("")), io::IoSlice(bytes("cde"))};
         return outcome(io::StdoutRaw::new_().write_vectored(Slice<const io::IoSlice>(bufs, 3)));
     },
     5},
    {"stdout write_all", Call::Write, EBADF, [] { return outcome(io::StdoutRaw::new_().write_all(bytes("abc"))); }, 0},
    {"stdout write_fmt", Call::Write, EBADF,
     [] { return outcome(io::StdoutRaw::new_().write_fmt(fmt::format_args<"{}{}">(1, 2))); }, 0},
    {"stderr write", Call::Write, EBADF, [] { return outcome(io::StderrRaw::new_().write(bytes("abcd"))); }, 4},
    {"stdin read", Call::Read, EBADF,
     [] {
         u8 buf[8];
         return outcome(io::StdinRaw::new_().read(Slice<u8>(buf, 8)));
     },
     0},
    {"stdin read_vectored", Call::Readv, EBADF,
     [] {
         u8 buf[8];
         io::IoSliceMut bufs[] = {io::IoSliceMut(Slice<u8>(buf, 8))};
         return outcome(io::StdinRaw::new_().read_vectored(Slice<io::IoSliceMut>(bufs, 1)));
     },
     0},
    {"stdin read_to_end", Call::Read, EBADF,
     [] {
         Vec<u8> v;
         return outcome(io::StdinRaw::new_().read_to_end(v));
     },
     0},
    // Any other error passes unchanged.
    {"stdout write, EIO", Call::Write, EIO, [] { return outcome(io::StdoutRaw::new_().write(bytes("abc"))); }, -EIO},
    {"stderr write_all, ENOSPC", Call::Write, ENOSPC,
     [] { return outcome(io::StderrRaw::new_().write_all(bytes("abc"))); }, -ENOSPC},
    {"stdin read, EIO", Call::Read, EIO,
     [] {
         u8 buf[8];
         return outcome(io::StdinRaw::new_().read(Slice<u8>(buf, 8)));
     },
     -EIO},
};

TEST(StdioRawTest, ClosedDescriptorCountsAsSuccessAndOtherErrorsPass) {
    for (const RawCase& c : raw_cases) {
        fault::Scope scope;
        fault::fail(c.call, c.error, 8);  // every call of the operation
        EXPECT_EQ(c.run(), c.expected) << c.name;
    }
}

TEST(StdioRawTest, StandardInputIsNotZeroedButThePlatformStreamAsksForIt) {
    EXPECT_EQ(io::StdinRaw::new_().initializer(), io::Initializer::nop());
    EXPECT_EQ(sys::unix::stdio::Stdin::new_().initializer(), io::Initializer::zeroing());
}

TEST(StdioDebugTest, OpaqueTexts) {
    auto text = [](String s) { return std::string(s.as_str().data(), s.len()); };
    EXPECT_EQ(text(format<"{:?}">(io::stdin())), "Stdin { .. }");
    EXPECT_EQ(text(format<"{:?}">(io::stdout())), "Stdout { .. }");
    EXPECT_EQ(text(format<"{:?}">(io::stderr())), "Stderr { .. }");
    EXPECT_EQ(text(format<"{:?}">(io::stdout().lock())), "StdoutLock { .. }");
    EXPECT_EQ(text(format<"{:?}">(io::stderr().lock())), "StderrLock { .. }");
    EXPECT_EQ(text(format<"{:?}">(io::stdin().lock())), "StdinLock { .. }");
    EXPECT_EQ(text(format<"[{:>16?}]">(io::stdout())), "[   Stdout { .. }]");
}

// ---------------------------------------------------------------------------
// Printing in this process

// Prints to standard output from inside its own formatting function.
struct PrintsWhilePrinted {
    const char* said;
};

// A writer behind the same lock-and-cell shape as standard output, which
// writes through that shape again from inside its own write.
struct Reentering final : io::Write {
    const sys_common::ReentrantMutex<cell::RefCell<Reentering>>* self = nullptr;
    io::Result<usize> write(Slice<const u8> b) override {
        return io::CellWriterLock<Reentering>(self->lock()).write(b);
    }
    io::Result<Unit> flush() override { return Ok(); }
};

}  // namespace

namespace quon::fmt {
template <>
struct Impl<PrintsWhilePrinted, Display> {
    static Result fmt(const PrintsWhilePrinted& p, Formatter& f) {
        println<"{}">(str::from_c_str(p.said));
        return f.write_str("[]");
    }
};
}  // namespace quon::fmt

namespace {

using StdioPrintTest = StdoutToPipe;

TEST_F(StdioPrintTest, AFormattingFunctionMayPrintToTheStreamItIsPrintedTo) {
    println<"outer {} end">(PrintsWhilePrinted{"inner"});
    // The outer print holds the recursive lock across its whole template;
    // the inner line joins what the outer one had buffered.
    EXPECT_EQ(written(), "outer inner\n[] end\n");
}

TEST_F(StdioPrintTest, TextWithoutANewlineWaitsForAFlush) {
    print<"{}-{}">(1, 2);
    EXPECT_EQ(written(), "");
    ASSERT_TRUE(io::stdout().flush().is_ok());
    EXPECT_EQ(written(), "1-2");
    ASSERT_TRUE(writeln<"{:>4}|">(io::stdout(), 7).is_ok());
    EXPECT_EQ(written(), "   7|\n");
    Vec<u8> v;
    io::VecWriter<Vec<u8>&> into(v);
    ASSERT_TRUE(quon::write<"{}+{}">(into, 1, 2).is_ok());
    EXPECT_EQ(text_of(v), "1+2");
}

TEST_F(StdioPrintTest, CaptureTakesPrintsAndAPrintMadeWhileCapturingReachesTheStream) {
    const io::OutputCapture sink = io::OutputCapture::make();
    Option<io::OutputCapture> before = io::set_output_capture(Some(sink.clone()));
    EXPECT_TRUE(before.is_none());
    println<"captured {}">(1);
    eprint<"e{}">(2);
    println<"a {} b">(PrintsWhilePrinted{"side"});
    Option<io::OutputCapture> back = io::set_output_capture(None);
    ASSERT_TRUE(back.is_some());
    EXPECT_EQ(&*back.value(), &*sink);

    EXPECT_EQ(text_of(*sink->lock().unwrap()), "captured 1\ne2a [] b\n");
    EXPECT_EQ(written(), "side\n");
    println<"after">();
    EXPECT_EQ(written(), "after\n");
}

TEST_F(StdioPrintTest, LinesFromManyThreadsAreNeverInterleaved) {
    constexpr int THREADS = 4;
    constexpr int LINES = 200;  // all of it fits the pipe, so no one blocks
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < LINES; ++i) println<"thread {} says {} {}">(t, i, str("done"));
        });
    for (std::thread& t : threads) t.join();
    const std::string out = written();
    std::vector<int> next(THREADS, 0);
    size_t start = 0;
    int lines = 0;
    for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
        const std::string line = out.substr(start, end - start);
        int t = -1, i = -1;
        char word[8] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d says %d %7s", &t, &i, word), 3) << line;
        ASSERT_TRUE(t >= 0 && t < THREADS) << line;
        EXPECT_EQ(i, next[t]++) << line;
        EXPECT_STREQ(word, "done") << line;
    }
    EXPECT_EQ(lines, THREADS * LINES);
    EXPECT_EQ(start, out.size());
}

TEST(StdioPrintDeathTest, AWriteReenteredWhileTheCellIsBorrowedPanics) {
    EXPECT_DEATH(
        {
            const sys_common::ReentrantMutex<cell::RefCell<Reentering>> shared{Reentering{}};
            shared.lock()->borrow_mut()->self = &shared;
            (void)io::CellWriterLock<Reentering>(shared.lock()).write(bytes("x"));
        },
        "panicked at 'already borrowed: BorrowMutError'");
}

// A fresh process, which has never captured: setting no capture touches no
// thread-local, so the thread registers no thread-exit destructor. Setting
// a real one does.
TEST(StdioCaptureDeathTest, NoCaptureOnAFreshThreadRegistersNoDestructor) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int code = 0;
            std::thread([&code] {
                fault::record();
                if (io::set_output_capture(None).is_some()) code = 1;
                if (fault::count_of(Call::TlvAtexit) != 0) code = 2;
                (void)io::set_output_capture(Some(io::OutputCapture::make()));
                if (fault::count_of(Call::TlvAtexit) != 1) code = 3;
                (void)io::set_output_capture(None);
                fault::reset();
            }).join();
            ::_exit(code);
        },
        ::testing::ExitedWithCode(0), "^$");
}

// ---------------------------------------------------------------------------
// Helper processes

constexpr int WAIT_MS = 500;

// Waits up to WAIT_MS for `fd` to become readable (or reach its end).
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, WAIT_MS) == 1;
}

// Everything up to the end of the stream, within WAIT_MS per read.
std::string read_to_eof(int fd) {
    std::string out;
    char buf[4096];
    while (readable(fd)) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

struct Probe {
    pid_t pid = -1;
    int in = -1;   // the probe's descriptor 0, written by the test
    int out = -1;  // the probe's descriptor 1, read by the test (-1 when redirected elsewhere)
    int err = -1;  // the probe's descriptor 2

    // Starts the probe in `mode`; `stdout_path` points descriptor 1 at a
    // file instead of a pipe; `no_reader` closes the test's end of the
    // standard-output pipe before the probe writes.
    static Probe start(const char* mode, const char* stdout_path = nullptr, bool no_reader = false) {
        Probe p;
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return p;
        // Without a reader from the start: the probe's first write must fail.
        if (no_reader) ::close(out[0]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        if (stdout_path != nullptr)
            posix_spawn_file_actions_addopen(&actions, 1, stdout_path, O_WRONLY, 0);
        else
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        char* argv[] = {const_cast<char*>(QUON_STDIO_PROBE), const_cast<char*>(mode), nullptr};
        // Under ThreadSanitizer a process that ends with threads still
        // running sleeps for a second first; the probes should not.
        std::string tsan = "TSAN_OPTIONS=atexit_sleep_ms=0";
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::strncmp(*e, "TSAN_OPTIONS=", 13) == 0)
                tsan = std::string(*e) + ":atexit_sleep_ms=0";
            else
                env.push_back(*e);
        }
        env.push_back(tsan.data());
        env.push_back(nullptr);
        if (::posix_spawn(&p.pid, QUON_STDIO_PROBE, &actions, nullptr, argv, env.data()) != 0) p.pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        p.in = in[1];
        p.err = err[0];
        if (stdout_path != nullptr) {
            ::close(out[0]);
        } else if (!no_reader) {
            p.out = out[0];
            ::fcntl(p.out, F_SETFL, O_NONBLOCK);
        }
        return p;
    }

    // Waits for the probe's next step marker.
    bool step() {
        char marker = 0;
        return readable(err) && ::read(err, &marker, 1) == 1 && marker == 's';
    }
    void resume() {
        const char ack = 'a';
        (void)!::write(in, &ack, 1);
    }

    // The wait status, waiting at most about a second before killing it.
    int finish() {
        ::close(in);
        int status = -1;
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid, &status, WNOHANG) == pid) break;
            if (i == 99) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (out >= 0) ::close(out);
        ::close(err);
        return status;
    }
};

bool exited_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

TEST(StdioProbeTest, TextReachesTheDescriptorAtANewlineAFlushAFullBufferOrExit) {
    Probe p = Probe::start("steps");
    ASSERT_GT(p.pid, 0);
    struct Step {
        const char* what;
        std::string expected;
    };
    const Step steps[] = {
        {"a line is written before println returns", "first\n"},
        {"text without a newline stays buffered", ""},
        {"an explicit flush writes it", "partial"},
        {"1000 bytes fit the 1024-byte buffer", ""},
        {"100 more do not: the 1000 go out, the 100 stay", std::string(1000, 'a')},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(p.step()) << s.what;
        EXPECT_EQ(available(p.out), s.expected) << s.what;
        p.resume();
    }
    // At exit the cleanup writes the rest; a print made after it (from a
    // later exit callable) is written at once.
    ::fcntl(p.out, F_SETFL, 0);
    EXPECT_EQ(read_to_eof(p.out), std::string(100, 'b') + "tail" + "late");
    EXPECT_TRUE(exited_with(p.finish(), 0));
}

TEST(StdioProbeTest, ExitFromAFormattingFunctionStillFlushes) {
    Probe p = Probe::start("exit_in_display");
    ASSERT_GT(p.pid, 0);
    ::fcntl(p.out, F_SETFL, 0);
    EXPECT_EQ(read_to_eof(p.out), "before ");
    EXPECT_TRUE(exited_with(p.finish(), 0));
}

TEST(StdioProbeTest, ShutdownSkipsTheFlushWhileAnotherThreadHoldsTheLock) {
    Probe p = Probe::start("busy");
    ASSERT_GT(p.pid, 0);
    ::fcntl(p.out, F_SETFL, 0);
    EXPECT_EQ(read_to_eof(p.out), "");
    EXPECT_TRUE(exited_with(p.finish(), 0));
}

TEST(StdioProbeTest, ClosedDescriptorsReadAsEmptyAndDiscardWrites) {
    Probe p = Probe::start("closed");
    ASSERT_GT(p.pid, 0);
    EXPECT_EQ(read_to_eof(p.err), "read 0\nflush ok\n");
    EXPECT_TRUE(exited_with(p.finish(), 0));
}

struct FailureCase {
    const char* name;
    const char* stdout_path;
    bool no_reader;
    int error;
};

TEST(StdioProbeTest, AWriteFailurePanicsWithTheStreamAndTheError) {
    const FailureCase cases[] = {
        {"no space (/dev/full)", "/dev/full", false, ENOSPC},
        {"broken pipe (reader gone)", nullptr, true, EPIPE},
    };
    for (const FailureCase& c : cases) {
        Probe p = Probe::start("print", c.stdout_path, c.no_reader);
        ASSERT_GT(p.pid, 0) << c.name;
        const std::string err = read_to_eof(p.err);
        const std::string expected = "panicked at 'failed printing to stdout: " + std::string(std::strerror(c.error)) +
                                     " (os error " + std::to_string(c.error) + ")'";
        EXPECT_NE(err.find(expected), std::string::npos) << c.name << ": " << err;
        const int status = p.finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << c.name;
    }
}

}  // namespace
