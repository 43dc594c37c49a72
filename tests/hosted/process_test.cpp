/*
 * Runs a helper program through the process library and compares what the child prints, how it
 * ends and which errors come back. Most parametrised cases go through run_on, which starts the
 * command, checks whether posix_spawnp or fork was used, and then collects the output. A pre_exec
 * callback is the switch that forces the fork path, even when it does nothing. Other tests start
 * commands directly or check builders, exit statuses and text forms without a child. Signal
 * settings, environment and child processes belong to the whole test process, so each test that
 * changes them has to put them back and reap its children.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hosted/fs/file.hpp"
#include "hosted/process/mod.hpp"
#include "heap/fmt/format.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quon;
namespace fault = sys::unix::fault;

// The build supplies this helper's path. Its first argument picks what it does, such as "args",
// "env" or "sleep", and the tests read the result from its streams or exit code.
const char* const PROBE = QUON_PROC_PROBE;

// Copies by length, not up to a terminator, so zero bytes in captured output survive into the
// comparison.
std::string text(const Vec<u8>& v) { return std::string(reinterpret_cast<const char*>(v.as_slice().data()), v.len()); }

// Gives the {:?} form, which the tests compare literally. The length is passed on because the
// formatted text is not taken to end in a zero byte.
template <class T>
std::string debug(const T& value) {
    String s = fmt::format(fmt::format_args<"{:?}">(value));
    return std::string(s.as_str().data(), s.len());
}

// Gives the {} form of an error, the message meant for users, where debug() would show its
// structure.
std::string error_text(const io::Error& e) {
    String s = fmt::format(fmt::format_args<"{}">(e));
    return std::string(s.as_str().data(), s.len());
}

// Spawn means one posix_spawnp call; Fork means fork, child-side set-up and then exec. Both must
// give the same result unless a test says otherwise.
enum class Path { Spawn, Fork };

// Runs `c` to completion with captured output, on the chosen path; checks that
// path ran (the call record of this thread).
// The streams are output()'s defaults; the seam records the spawn only.
io::Result<process::Output> run_on(process::Command& c, Path path) {
    // These calls replace any stream choice made earlier by the test. A test that needs its own
    // file or pipe therefore calls spawn() or status() itself, as StreamKinds does.
    c.stdin(process::Stdio::null()).stdout(process::Stdio::piped()).stderr(process::Stdio::piped());
    // A callback has to run in the child between fork and exec, which posix_spawnp cannot do, so
    // even this empty one selects the fork path.
    if (path == Path::Fork) c.pre_exec([] { return io::Result<Unit>(Ok()); });
    // The lambda limits the fault scope to the spawn: the counts are read while recording is on,
    // and the scope is gone before the wait starts.
    io::Result<process::Child> child = [&] {
        fault::Scope scope;
        fault::record();
        io::Result<process::Child> spawned = c.spawn();
        const bool spawned_by_call = fault::count_of(fault::Call::PosixSpawnp) > 0;
        const bool forked = fault::count_of(fault::Call::Fork) > 0;
        // EXPECT is needed here, since the ASSERT macros return without a value and this lambda
        // returns a Result. Checking both counts also catches a spawn that falls back to fork.
        EXPECT_EQ(spawned_by_call, path == Path::Spawn);
        EXPECT_EQ(forked, path == Path::Fork);
        return spawned;
    }();
    // A failed start hands its error on unchanged, so callers can check the errno. Both casts are
    // moves: the child is given up to wait_with_output and must not be used afterwards.
    if (child.is_err()) return Err(static_cast<io::Error&&>(child.error()));
    return static_cast<process::Child&&>(child.value()).wait_with_output();
}

class BothPaths : public ::testing::TestWithParam<Path> {};
// The lambda turns the parameter into the test's suffix, so a case shows up as
// Process/BothPaths.ArgumentsAndArg0/spawn or the same name ending in fork.
INSTANTIATE_TEST_SUITE_P(Process, BothPaths, ::testing::Values(Path::Spawn, Path::Fork),
                         [](const auto& info) { return info.param == Path::Spawn ? "spawn" : "fork"; });

TEST_P(BothPaths, ArgumentsAndArg0) {
    process::Command c = process::Command::new_(PROBE);
    // arg0 changes only the name the child sees as its first argument; the file that runs is still
    // PROBE. It may be set after the ordinary arguments.
    c.arg("args").arg("two words").arg("").arg0("shown-name");
    io::Result<process::Output> r = run_on(c, GetParam());
    ASSERT_TRUE(r.is_ok()) << debug(r.error());
    // Each argument is printed on its own line, so the empty one accounts for the second of the
    // two final newlines. Dropping empty arguments would lose it.
    EXPECT_EQ(text(r.value().stdout), "shown-name\nargs\ntwo words\n\n");
    EXPECT_TRUE(r.value().status.success());
}

TEST_P(BothPaths, EnvironmentChangesAreSortedAndUnchangedKeepsParentOrder) {
    {
        process::Command c = process::Command::new_(PROBE);
        // MID is set and then removed, so it must not appear at all. Setting ZED before ALPHA and
        // B shows that the output order comes from sorting, and the value "=" gives "B==".
        c.arg("env").env_clear().env("ZED", "1").env("ALPHA", "2").env("MID", "x").env_remove("MID").env("B", "=");
        io::Result<process::Output> r = run_on(c, GetParam());
        ASSERT_TRUE(r.is_ok());
        EXPECT_EQ(text(r.value().stdout), "ALPHA=2\nB==\nZED=1\n");
    }
    {
        process::Command c = process::Command::new_(PROBE);
        c.arg("env");
        io::Result<process::Output> r = run_on(c, GetParam());
        ASSERT_TRUE(r.is_ok());
        std::string parent;
        // With no changes asked for, the child must get this process's environment in its existing
        // order, so the expected text is built by walking environ without sorting.
        for (char** e = environ; *e != nullptr; ++e) parent += std::string(*e) + "\n";
        EXPECT_EQ(text(r.value().stdout), parent);
    }
    {
        ::setenv("QUON_PROC_TEST_REMOVED", "yes", 1);
        // The variable is in this process's environment while the child starts, so its absence
        // there proves the removal. It is unset again before the first ASSERT, so an early return
        // cannot leave it for later tests.
        process::Command c = process::Command::new_(PROBE);
        c.arg("env").env_remove("QUON_PROC_TEST_REMOVED").env("QUON_PROC_TEST_ADDED", "v");
        io::Result<process::Output> r = run_on(c, GetParam());
        ::unsetenv("QUON_PROC_TEST_REMOVED");
        ASSERT_TRUE(r.is_ok()) << debug(r.error());
        const std::string got = text(r.value().stdout);
        EXPECT_EQ(got.find("QUON_PROC_TEST_REMOVED"), std::string::npos);
        // The newline is part of the search so that the value must be exactly "v", not something
        // that merely begins with it.
        EXPECT_NE(got.find("QUON_PROC_TEST_ADDED=v\n"), std::string::npos);
    }
}

TEST_P(BothPaths, RelativeProgramInWorkingDirectory) {
    test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(::symlink(PROBE, (dir.path() + "/probe").c_str()), 0);
    // The link exists only in the temporary directory, so "./probe" can be found only if the child
    // changes directory before exec resolves the name.
    process::Command c = process::Command::new_("./probe");
    c.arg("cwd").current_dir(dir.path().c_str());
    io::Result<process::Output> r = run_on(c, GetParam());
    ASSERT_TRUE(r.is_ok()) << debug(r.error());
    // The child reports its directory with links resolved, while the temporary path may itself go
    // through a link. realpath brings both to the same form.
    char real[4096];
    ASSERT_NE(::realpath(dir.path().c_str(), real), nullptr);
    EXPECT_EQ(text(r.value().stdout), std::string(real) + "\n");
}

TEST_P(BothPaths, ExecFailuresReportTheErrorAndLeaveNoZombie) {
    test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string plain = dir.path() + "/not-executable";
    // The temporary stream is closed at the end of this statement, so the text is on disk and no
    // writer holds the file when exec is tried.
    std::ofstream(plain) << "exit 7\n";
    ::chmod(plain.c_str(), 0644);
    // A missing file must give ENOENT, and a file with mode 0644 must give EACCES, whichever path
    // starts it.
    struct Case {
        std::string program;
        int error;
    } cases[] = {{dir.path() + "/missing", ENOENT}, {plain, EACCES}};
    for (const Case& k : cases) {
        if (k.error == EACCES && ::geteuid() == 0) {
            // Root may read it, but without any execute bit exec still refuses.
        }
        process::Command c = process::Command::new_(k.program.c_str());
        io::Result<process::Output> r = run_on(c, GetParam());
        ASSERT_TRUE(r.is_err()) << k.program;
        // Comparing the whole Option also fails when the error carries no OS code, so a generic
        // error cannot pass for the right errno.
        EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(k.error))) << k.program << " " << debug(r.error());
    }
    // waitpid(-1) asks about any child. ECHILD means none is left, not even a zombie, so the fork
    // path must have reaped the child whose exec failed. Earlier tests in this process must have
    // reaped theirs too.
    int status = 0;
    errno = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// An executable text file without a "#!" line makes exec fail with ENOEXEC. The spawn path passes
// that on, while the fork path runs the text through the shell, as execvp does, and so "exit 7"
// gives code 7.
TEST(Process, ScriptWithoutInterpreterLineDiffersBetweenPaths) {
    test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string script = dir.path() + "/script";
    std::ofstream(script) << "exit 7\n";
    ::chmod(script.c_str(), 0755);
    {
        process::Command c = process::Command::new_(script.c_str());
        io::Result<process::Output> r = run_on(c, Path::Spawn);
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(ENOEXEC)));
    }
    {
        process::Command c = process::Command::new_(script.c_str());
        io::Result<process::Output> r = run_on(c, Path::Fork);
        ASSERT_TRUE(r.is_ok());
        EXPECT_EQ(r.value().status.code(), Option<i32>(Some(7)));
    }
}

TEST(Process, ChangedPathIsSearchedForABareName) {
    test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(::symlink(PROBE, (dir.path() + "/quon-proc-probe").c_str()), 0);
    process::Command c = process::Command::new_("quon-proc-probe");
    // Only the child's PATH names the temporary directory, so the link is found only if the search
    // uses the new value and not this process's own.
    c.arg("args").env("PATH", dir.path().c_str()).stdout(process::Stdio::piped());
    io::Result<process::Child> child = [&] {
        fault::Scope scope;
        fault::record();
        io::Result<process::Child> spawned = c.spawn();
        // No callback is set here, so the changed PATH alone has to be what moves the command to
        // the fork path.
        EXPECT_EQ(fault::count_of(fault::Call::Fork), 1u);
        return spawned;
    }();
    ASSERT_TRUE(child.is_ok()) << debug(child.error());
    io::Result<process::Output> r = static_cast<process::Child&&>(child.value()).wait_with_output();
    ASSERT_TRUE(r.is_ok());
    // The child's first argument stays the bare name as given, not the full path at which the
    // search found it.
    EXPECT_EQ(text(r.value().stdout), "quon-proc-probe\nargs\n");
    // With the environment cleared a bare name still finds the system's tools.
    process::Command t = process::Command::new_("true");
    // Clearing removes PATH as well, so the search has to fall back on a default list of
    // directories to find "true".
    t.env_clear();
    io::Result<process::ExitStatus> s = t.status();
    ASSERT_TRUE(s.is_ok());
    EXPECT_TRUE(s.value().success());
}

TEST_P(BothPaths, ChildSignalStateIsReset) {
    sigset_t usr1, old;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    // The mask belongs to the calling thread, and a child inherits the mask of the thread that
    // starts it. Blocking SIGUSR1 here therefore gives the child something to reset.
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &old), 0);
    // Both settings are put back straight after the run and before any ASSERT, so a failure here
    // does not change signals for later tests.
    sighandler_t previous = ::signal(SIGPIPE, SIG_IGN);
    process::Command c = process::Command::new_(PROBE);
    c.arg("sig");
    io::Result<process::Output> r = run_on(c, GetParam());
    ::signal(SIGPIPE, previous);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ASSERT_TRUE(r.is_ok());
    const std::string got = text(r.value().stdout);
    // The mask has 16 hex digits with bit n-1 for signal n. An inherited SIGUSR1, signal 10, would
    // show as 0000000000000200, so all zeros means the mask was cleared.
    EXPECT_NE(got.find("SigBlk:\t0000000000000000\n"), std::string::npos) << got;
    // The start-up routine of the probe ignores SIGPIPE itself again, so only
    // the mask tells what the child got; SIGPIPE's default is checked in the
    // exec-failure probe and by the start-up tests.
}

TEST_P(BothPaths, StreamKinds) {
    // Null stdin: echo sees end of file at once.
    {
        process::Command c = process::Command::new_(PROBE);
        c.arg("echo").stdin(process::Stdio::null());
        io::Result<process::Output> r = run_on(c, GetParam());
        ASSERT_TRUE(r.is_ok());
        EXPECT_EQ(text(r.value().stdout), "");
    }
    // A file as stdout, and descriptor 1 of the parent handed over as stderr
    // stays open here.
    {
        test::TempDir dir;
        ASSERT_TRUE(dir.ok());
        const std::string path = dir.path() + "/out";
        // Close-on-exec keeps this descriptor itself out of the child, which should hold the file
        // only as descriptor 1.
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        process::Command c = process::Command::new_(PROBE);
        // The command takes ownership of the descriptor, so the test must not close it. status()
        // is used because run_on would replace this file with a pipe.
        c.arg("out").arg("5").stdout(process::Stdio::from(fs::File::from_raw_fd(fd)));
        if (GetParam() == Path::Fork) c.pre_exec([] { return io::Result<Unit>(Ok()); });
        io::Result<process::ExitStatus> s = c.status();
        ASSERT_TRUE(s.is_ok());
        // status() has already waited for the child, so the file is complete when it is read.
        std::ifstream in(path);
        std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, "ooooo");
        // from_raw_fd takes over what it is given, so a duplicate is passed. Closing that
        // duplicate must leave the real descriptor 1 open, which the fcntl below confirms.
        const int copy = ::dup(1);
        process::Command d = process::Command::new_(PROBE);
        d.arg("err").arg("0").stderr(process::Stdio::from_raw_fd(copy));
        ASSERT_TRUE(d.status().is_ok());
        EXPECT_NE(::fcntl(1, F_GETFD), -1);
    }
    // Piped stdin and stdout through a spawned child.
    {
        process::Command c = process::Command::new_(PROBE);
        c.arg("echo").stdin(process::Stdio::piped()).stdout(process::Stdio::piped());
        if (GetParam() == Path::Fork) c.pre_exec([] { return io::Result<Unit>(Ok()); });
        io::Result<process::Child> child = c.spawn();
        ASSERT_TRUE(child.is_ok());
        // spawn() makes pipes only where asked, so the untouched stderr is inherited and the child
        // has no handle for it.
        EXPECT_EQ(debug(child.value()),
                  "Child { stdin: Some(ChildStdin { .. }), stdout: Some(ChildStdout { .. }), stderr: None }");
        // Five bytes fit in the pipe's buffer, so this write cannot block even if the child has
        // not started reading.
        ASSERT_TRUE(child.value().stdin.value().write_all(Slice<const u8>(reinterpret_cast<const u8*>("hello"), 5)).is_ok());
        // The child echoes until end of file, so the wait has to close the piped stdin first;
        // otherwise both processes would wait for each other.
        io::Result<process::Output> r = static_cast<process::Child&&>(child.value()).wait_with_output();
        ASSERT_TRUE(r.is_ok());
        EXPECT_EQ(text(r.value().stdout), "hello");
    }
}

// A callback's failure reaches the parent only as an errno. An OS code such as EPERM arrives as it
// is; a custom error, an exception or a panic has none and comes back as EINVAL.
TEST(Process, PreExecCallbackFailures) {
    struct Case {
        const char* name;
        int expected;
    };
    auto spawn_with = [](auto callback) {
        process::Command c = process::Command::new_(PROBE);
        // If exec were still reached, the helper would exit with 0 and status() would succeed, so
        // an error result also shows that the callback stopped the start.
        c.arg("exit").arg("0").pre_exec(callback);
        return c.status();
    };
    io::Result<process::ExitStatus> os = spawn_with([] { return io::Result<Unit>(Err(io::Error::from_raw_os_error(EPERM))); });
    ASSERT_TRUE(os.is_err());
    EXPECT_EQ(os.error().raw_os_error(), Option<i32>(Some(EPERM)));
    io::Result<process::ExitStatus> custom =
        spawn_with([] { return io::Result<Unit>(Err(io::Error::new_(io::ErrorKind::Other, str("custom")))); });
    ASSERT_TRUE(custom.is_err());
    EXPECT_EQ(custom.error().raw_os_error(), Option<i32>(Some(EINVAL)));
    // An exception must not unwind out of the callback, or the forked child would carry on inside
    // a copy of this test.
    io::Result<process::ExitStatus> thrown = spawn_with([]() -> io::Result<Unit> { throw 42; });
    ASSERT_TRUE(thrown.is_err());
    EXPECT_EQ(thrown.error().raw_os_error(), Option<i32>(Some(EINVAL)));
    io::Result<process::ExitStatus> panicked =
        spawn_with([]() -> io::Result<Unit> { panicking::panic("in the child"); });
    ASSERT_TRUE(panicked.is_err());
    EXPECT_EQ(panicked.error().raw_os_error(), Option<i32>(Some(EINVAL)));
}

TEST(Process, FailedExecWithSigchldIgnoredReturnsItsError) {
    // While SIGCHLD is ignored the kernel reaps children by itself, so a later wait fails with
    // ECHILD. The caller must still see ENOENT, the cause sent by the child, and not that wait
    // error.
    sighandler_t previous = ::signal(SIGCHLD, SIG_IGN);
    process::Command c = process::Command::new_("/nonexistent/program");
    c.pre_exec([] { return io::Result<Unit>(Ok()); });
    io::Result<process::ExitStatus> r = c.status();
    ::signal(SIGCHLD, previous);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(ENOENT)));
}

// Writes `bytes` to the status pipe (the close-on-exec descriptor above 2 that
// is a pipe) and ends the child.
void write_report(const char* bytes, size_t n) {
    // Descriptors 0 to 2 are the standard streams, so the search starts at 3. The first match gets
    // the report; when none is found the child ends with 9 and writes nothing.
    for (int fd = 3; fd < 64; ++fd) {
        struct stat st;
        // Checking for write-only access as well picks out the sending end, since the reading end
        // is also a pipe with close-on-exec set. _exit then skips exit handlers and buffers copied
        // from the parent.
        if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0 &&
            (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
            (void)!::write(fd, bytes, n);
            ::_exit(0);
        }
    }
    ::_exit(9);
}

TEST(ProcessDeathTest, StatusPipeViolationsPanicAfterReaping) {
    // The threadsafe style runs the test binary afresh for each death statement, so threads or
    // descriptors left by earlier tests do not affect the outcome.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto spawn_reporting = [](const char* bytes, size_t n) {
        process::Command c = process::Command::new_("/nonexistent");
        // The callback reports and exits by itself, so exec is not reached and the parent reads
        // exactly the bytes chosen here. The length travels separately because the first report
        // starts with zero bytes.
        c.pre_exec([bytes, n]() -> io::Result<Unit> {
            write_report(bytes, n);
            return Ok();
        });
        (void)c.status();
    };
    // A report is eight bytes long and its last four must be 78, 79, 69, 88. "NOPE" is 78, 79, 80,
    // 69, so the comparison fails and the message shows both, then the whole report.
    EXPECT_DEATH(spawn_reporting("\0\0\0\x02NOPE", 8),
                 "panicked at 'assertion failed: `\\(left == right\\)`\n  left: `\\[78, 79, 69, 88\\]`,\n right: "
                 "`\\[78, 79, 80, 69\\]`: Validation on the CLOEXEC pipe failed: \\[0, 0, 0, 2, 78, 79, 80, 69\\]'");
    // Three bytes are more than the nothing that a successful exec leaves and fewer than a full
    // report of eight, so they count as a violation.
    EXPECT_DEATH(spawn_reporting("abc", 3), "panicked at 'short read on the CLOEXEC pipe'");
    EXPECT_DEATH(
        {
            fault::fail(fault::Call::Read, EIO);
            process::Command c = process::Command::new_("/nonexistent");
            c.pre_exec([] { return io::Result<Unit>(Ok()); });
            (void)c.status();
        },
        "panicked at 'the CLOEXEC pipe failed: Os \\{ code: 5");
}

TEST(Process, WaitingTable) {
    process::Command c = process::Command::new_(PROBE);
    c.arg("sleep").arg("5000");
    io::Result<process::Child> spawned = c.spawn();
    ASSERT_TRUE(spawned.is_ok());
    process::Child& child = spawned.value();
    // The child is still sleeping, so try_wait has to return at once with success and no status; a
    // running child is not an error.
    io::Result<Option<process::ExitStatus>> early = child.try_wait();
    ASSERT_TRUE(early.is_ok());
    EXPECT_TRUE(early.value().is_none());
    ASSERT_TRUE(child.kill().is_ok());
    io::Result<process::ExitStatus> first = child.wait();
    // The first wait reaps the child, so the system has no status left to give. The second must
    // return the remembered one.
    io::Result<process::ExitStatus> second = child.wait();
    ASSERT_TRUE(first.is_ok() && second.is_ok());
    EXPECT_EQ(first.value(), second.value());
    EXPECT_EQ(first.value().signal(), Option<i32>(Some(9)));
    io::Result<Option<process::ExitStatus>> late = child.try_wait();
    ASSERT_TRUE(late.is_ok() && late.value().is_some());
    // Once the child is reaped its pid may belong to another process, so kill must refuse without
    // sending anything.
    io::Result<Unit> refused = child.kill();
    ASSERT_TRUE(refused.is_err());
    EXPECT_EQ(refused.error().kind(), io::ErrorKind::InvalidInput);
    EXPECT_EQ(error_text(refused.error()), "invalid argument: can't kill an exited process");

    // try_wait after the exit, before any wait.
    process::Command quick = process::Command::new_(PROBE);
    quick.arg("exit").arg("3");
    io::Result<process::Child> q = quick.spawn();
    ASSERT_TRUE(q.is_ok());
    Option<process::ExitStatus> seen = None;
    // Polls at most 400 times with 2000 microseconds between tries, about 0.8 seconds in all, so a
    // child that does not end fails the test instead of hanging it.
    for (int i = 0; i < 400 && seen.is_none(); ++i) {
        io::Result<Option<process::ExitStatus>> t = q.value().try_wait();
        ASSERT_TRUE(t.is_ok());
        seen = t.value();
        if (seen.is_none()) ::usleep(2000);
    }
    ASSERT_TRUE(seen.is_some());
    EXPECT_EQ(seen.value().code(), Option<i32>(Some(3)));
}

TEST(Process, ExitStatusFromRaw) {
    // In a raw wait status the low seven bits hold the signal, 0x80 marks a core dump and the next
    // byte holds the exit code. So 0x300 is code 3 and 0x86 is signal 6, while 0x80 alone has no
    // signal and counts as exit 0.
    struct Case {
        i32 raw;
        const char* display;
        Option<i32> code;
        Option<i32> signal;
        bool success;
    } cases[] = {
        {0, "exit code: 0", Some(0), None, true},       {0x300, "exit code: 3", Some(3), None, false},
        {9, "signal: 9", None, Some(9), false},          {0x86, "signal: 6", None, Some(6), false},
        {0x80, "exit code: 0", Some(0), None, true},    {0xff00, "exit code: 255", Some(255), None, false},
    };
    for (const Case& k : cases) {
        const process::ExitStatus s = process::ExitStatus::from_raw(k.raw);
        String shown = fmt::format(fmt::format_args<"{}">(s));
        EXPECT_EQ(std::string(shown.as_str().data(), shown.len()), k.display) << k.raw;
        EXPECT_EQ(s.code(), k.code) << k.raw;
        EXPECT_EQ(s.signal(), k.signal) << k.raw;
        EXPECT_EQ(s.success(), k.success) << k.raw;
    }
    // The debug form shows the raw value, not the decoded code: 0x300 is 3 * 256 = 768.
    EXPECT_EQ(debug(process::ExitStatus::from_raw(0x300)), "ExitStatus(ExitStatus(768))");
    EXPECT_EQ(debug(process::ExitCode(2)), "ExitCode(2)");
}

TEST(Process, OutputDrainsBothStreamsInAnyOrder) {
    // The sizes cover empty streams, 65536 bytes, which is the usual Linux pipe capacity, and
    // 1048576 bytes, far above it. Reading one stream to its end before the other would block the
    // child on the full pipe.
    for (long n : {0L, 65536L, 1L << 20}) {
        process::Command c = process::Command::new_(PROBE);
        c.arg("err-out").arg(std::to_string(n).c_str());
        io::Result<process::Output> r = c.output();
        ASSERT_TRUE(r.is_ok());
        EXPECT_EQ(r.value().stdout.len(), static_cast<usize>(n));
        EXPECT_EQ(r.value().stderr.len(), static_cast<usize>(n));
        EXPECT_EQ(text(r.value().stdout), std::string(static_cast<size_t>(n), 'o'));
        EXPECT_EQ(text(r.value().stderr), std::string(static_cast<size_t>(n), 'e'));
    }
}

TEST(Process, OutputDebugShowsTextOrBytes) {
    // "hi" is valid UTF-8 and is shown as a string. The byte 0xff cannot occur in UTF-8, so stderr
    // falls back to a list of numbers.
    process::Output o{process::ExitStatus::from_raw(0), Vec<u8>{'h', 'i'}, Vec<u8>{0xff, 1}};
    EXPECT_EQ(debug(o), "Output { status: ExitStatus(ExitStatus(0)), stdout: \"hi\", stderr: [255, 1] }");
}

TEST(Process, NulBytesFailEveryRunAndShowThePlaceholder) {
    const u8 with_nul[] = {'a', 0, 'b'};
    // Built from a pointer and a length, since a C string would stop at the zero byte and hide the
    // case under test.
    const ffi::OsStr bad = ffi::OsStr::from_bytes(Slice<const u8>(with_nul, 3));
    // Tries one command in four ways, so the error must stay with the command and not be used up
    // by the first attempt. exec() returns only on failure; without the early refusal it would
    // replace the test process.
    auto check = [](process::Command& c) {
        io::Result<process::Child> s = c.spawn();
        ASSERT_TRUE(s.is_err());
        EXPECT_EQ(s.error().kind(), io::ErrorKind::InvalidInput);
        EXPECT_EQ(error_text(s.error()), "nul byte found in provided data");
        io::Result<process::Output> o = c.output();
        ASSERT_TRUE(o.is_err());
        io::Result<process::ExitStatus> st = c.status();
        ASSERT_TRUE(st.is_err());
        io::Error e = c.exec();
        EXPECT_EQ(error_text(e), "nul byte found in provided data");
    };
    {
        process::Command c = process::Command::new_(PROBE);
        c.arg(bad);
        // The placeholder stands for the whole argument, not just for the zero byte in it.
        EXPECT_EQ(debug(c), std::string("\"") + PROBE + "\" \"<string-with-nul>\"");
        check(c);
    }
    {
        process::Command c = process::Command::new_(PROBE);
        c.env("NAME", bad);
        check(c);
    }
    {
        process::Command c = process::Command::new_(PROBE);
        c.current_dir(bad);
        check(c);
    }
    {
        process::Command c = process::Command::new_(bad);
        check(c);
    }
}

TEST(Process, BuilderGettersAndDebug) {
    process::Command c = process::Command::new_("prog");
    // B is set before A is removed, so the listings below, with A first, show that changes are
    // kept sorted by name.
    c.arg("a").arg("b").env("B", "2").env_remove("A").current_dir("/tmp");
    EXPECT_EQ(debug(c), "\"prog\" \"a\" \"b\"");
    c.arg0("zero");
    // Once the shown name differs from the program, the program appears in brackets ahead of the
    // argument list so that both can be seen.
    EXPECT_EQ(debug(c), "[\"prog\"] \"zero\" \"a\" \"b\"");
    EXPECT_TRUE(c.get_program() == ffi::OsStr("prog"));
    EXPECT_EQ(c.get_args().len(), 2u);
    EXPECT_EQ(debug(c.get_args()), "CommandArgs { inner: [\"a\", \"b\"] }");
    Vec<process::CommandEnvEntry> envs = c.get_envs().collect();
    ASSERT_EQ(envs.len(), 2u);
    // A removal stays in the list as an entry without a value, which is how it can later override
    // an inherited variable.
    EXPECT_TRUE(envs[0].name == ffi::OsStr("A") && envs[0].value.is_none());
    EXPECT_TRUE(envs[1].name == ffi::OsStr("B") && envs[1].value.is_some());
    EXPECT_TRUE(c.get_current_dir().is_some());
    EXPECT_EQ(debug(c.as_inner().env()),
              "CommandEnv { clear: false, saw_path: false, vars: {\"A\": None, \"B\": Some(\"2\")} }");
    // Clearing drops the earlier changes, and a removal after it needs no entry because nothing is
    // inherited. It still sets saw_path, which records that PATH was touched.
    c.env_clear().env_remove("PATH");
    EXPECT_EQ(debug(c.as_inner().env()), "CommandEnv { clear: true, saw_path: true, vars: {} }");
    EXPECT_EQ(debug(process::Stdio::null()), "Stdio { .. }");
}

TEST(Process, ReplacedStreamChoiceClosesItsDescriptor) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    process::Command c = process::Command::new_(PROBE);
    c.stdin(process::Stdio::from_raw_fd(fd));
    // The command owns the first descriptor, so replacing the choice has to close it. Nothing is
    // opened before the fcntl, so the number cannot have been reused.
    c.stdin(process::Stdio::null());
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

// While one thread keeps starting long-lived children, children started by
// another see only descriptors 0-2, and no output() waits on an unrelated one.
TEST(Process, NoDescriptorLeaksUnderConcurrentSpawning) {
    // What this process was given without close-on-exec reaches children too.
    std::string inherited;
    // The list is made before the second thread starts, so it holds none of that thread's
    // descriptors. One number per line in rising order matches what the "fds" helper prints.
    for (int fd = 0; fd < 1024; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags != -1 && (flags & FD_CLOEXEC) == 0) inherited += std::to_string(fd) + "\n";
    }
    std::atomic<bool> stop{false};
    // Only the spawning thread touches this list until join(); after that the main thread reads
    // it, so it needs no lock.
    std::vector<u32> sleepers;
    std::thread spawner([&] {
        while (!stop.load()) {
            process::Command c = process::Command::new_(PROBE);
            c.arg("sleep").arg("3000").stdout(process::Stdio::piped());
            // Odd rounds add a callback, so both start paths run side by side with those of the
            // main loop.
            if (sleepers.size() % 2 == 1) c.pre_exec([] { return io::Result<Unit>(Ok()); });
            io::Result<process::Child> child = c.spawn();
            // The child handle goes away at the end of each round, so the pid is kept for the kill
            // and waitpid at the end.
            if (child.is_ok()) sleepers.push_back(child.value().id());
            if (sleepers.size() >= 24) break;
        }
    });
    for (int i = 0; i < 24; ++i) {
        process::Command c = process::Command::new_(PROBE);
        c.arg("fds");
        if (i % 2 == 1) c.pre_exec([] { return io::Result<Unit>(Ok()); });
        io::Result<process::Output> r = c.output();
        ASSERT_TRUE(r.is_ok());
        EXPECT_EQ(text(r.value().stdout), inherited);
    }
    stop.store(true);
    spawner.join();
    // The sleepers are killed instead of waited out, and each is reaped so that no child is left
    // for a test that expects none.
    for (u32 pid : sleepers) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        int status;
        ::waitpid(static_cast<pid_t>(pid), &status, 0);
    }
}

bool is_root() { return ::geteuid() == 0; }

TEST(Process, UserAndGroupChanges) {
    if (!is_root()) GTEST_SKIP() << "changing the user and group needs root";
    {
        process::Command c = process::Command::new_(PROBE);
        // The empty list after "groups:" shows that the supplementary groups were dropped too, not
        // just the user and group ids changed.
        c.arg("ids").uid(65534).gid(65534);
        io::Result<process::Output> r = c.output();
        ASSERT_TRUE(r.is_ok());
        EXPECT_EQ(text(r.value().stdout), "65534 65534 groups:\n");
    }
    {
        process::Command c = process::Command::new_(PROBE);
        c.arg("setuid").arg("65534");
        io::Result<process::Output> r = c.output();
        ASSERT_TRUE(r.is_ok());
        EXPECT_EQ(text(r.value().stdout), "EPERM\n");
    }
    if (::access("/usr/bin/setpriv", X_OK) == 0) {
        // Root in groups 27 and 100 without CAP_SETGID cannot drop the groups:
        // the user change must fail instead of keeping them.
        process::Command c = process::Command::new_("/usr/bin/setpriv");
        // setpriv sets the groups while it still may, then runs the helper. With setgid out of the
        // bounding set, the helper does not get that capability back from being root.
        c.arg("--groups=27,100").arg("--bounding-set=-setgid").arg(PROBE).arg("drop-user");
        io::Result<process::Output> r = c.output();
        ASSERT_TRUE(r.is_ok());
        EXPECT_EQ(text(r.value().stdout), "EPERM\n") << text(r.value().stderr);
    }
    {
        // A root caller that cannot drop its groups must not change user.
        fault::Scope scope;
        fault::fail(fault::Call::Setgroups, EPERM);
        process::Command c = process::Command::new_(PROBE);
        // Only the user is changed here, which shows that dropping the groups is part of uid()
        // itself and does not depend on gid().
        c.arg("ids").uid(65534);
        io::Result<process::Output> r = c.output();
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(EPERM)));
    }
}

TEST(Process, ExecFailureRestoresTheCallingProcess) {
    process::Command c = process::Command::new_(PROBE);
    // The exec attempt is made inside a helper because it changes the signals and environment of
    // its caller, and the helper then prints what was restored.
    c.arg("exec-fail");
    io::Result<process::Output> r = c.output();
    ASSERT_TRUE(r.is_ok());
    const std::string got = text(r.value().stdout);
    EXPECT_NE(got.find("errno ENOENT\n"), std::string::npos) << got;
    EXPECT_NE(got.find("environ restored\n"), std::string::npos) << got;
    EXPECT_NE(got.find("SigBlk:\t0000000000000200\n"), std::string::npos) << got;  // SIGUSR1
    const size_t ign = got.find("SigIgn:\t");
    ASSERT_NE(ign, std::string::npos) << got;
    // The label "SigIgn:" and its tab take 8 characters, with 16 hex digits after them. SIGPIPE is
    // signal 13, so its bit is 1 << 12 = 0x1000; masking allows other ignored signals.
    EXPECT_NE(std::stoull(got.substr(ign + 8, 16), nullptr, 16) & 0x1000, 0u) << got;  // SIGPIPE ignored
}

TEST(Process, IdsMatchTheSystem) {
    EXPECT_EQ(process::id(), static_cast<u32>(::getpid()));
    EXPECT_EQ(process::parent_id(), static_cast<u32>(::getppid()));
}

}  // namespace
