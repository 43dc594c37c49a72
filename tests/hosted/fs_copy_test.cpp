// Copying: what a new or existing regular destination receives (data,
// mode, times, extended attributes), data-only copies into a FIFO, copies
// across file systems, every fallback of the kernel copy forced through the
// seam, copies onto the source itself refused with its data intact, and
// sources that are no regular files refused without a leaked descriptor.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted/fs/copy.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "support/dir_fixture.hpp"
#include "support/probe.hpp"
#include "support/string_sink.hpp"

namespace quon::fs {
namespace {

namespace fault = sys::unix::fault;
using fault::Call;
using test::path_of;
using test::read_file;
using test::render;
using test::TempDir;
using test::write_file;

// Bytes that show any misplaced or repeated block.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    // Since 131 is odd, the product runs through all 256 byte values before repeating, and i /
    // 4096 raises each following 4096-byte block by one. Byte 0 is 0, while byte 4096 is 1,
    // because 4096 * 131 is a multiple of 256. Two swapped or doubled blocks therefore differ, and
    // the whole sequence repeats only after 256 blocks, which is 1 MiB.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 4096) & 0xff);
    return s;
}

// Uses lstat, so a symlink is described itself and not its target. A failed call records a test
// failure but lets the test go on, with s still zeroed from its initialiser.
struct Stat {
    struct stat s {};
    explicit Stat(const std::string& path) { EXPECT_EQ(::lstat(path.c_str(), &s), 0) << path; }
};

// The assertion returns from this helper alone, so a caller continues after a failure, with the
// test already marked as failed.
void set_times(const std::string& path, timespec atime, timespec mtime) {
    const timespec times[2] = {atime, mtime};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Whether the file system of `dir` takes `user.` attributes.
bool user_xattrs_supported(const std::string& dir) {
    // Support is found by setting an attribute on a scratch file, which is unlinked again so that
    // the directory is left as it was.
    const std::string probe = dir + "/.xattr-probe";
    write_file(probe, "");
    const bool ok = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    ::unlink(probe.c_str());
    return ok;
}

std::string xattr_of(const std::string& path, const char* name) {
    char value[256];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? "<none>" : std::string(value, static_cast<std::size_t>(n));
}

// On an error this records the failure with its text and returns the largest u64. Returning 0
// instead would match the expected count of an empty source.
u64 copied(const io::Result<u64>& r) {
    EXPECT_TRUE(r.is_ok()) << (r.is_ok() ? std::string() : render<"{:?}">(r.error()));
    return r.is_ok() ? r.value() : ~u64{0};
}

// A source with its own mode, times to the nanosecond and attributes.
struct SourceFixture {
    explicit SourceFixture(const std::string& dir, std::size_t size = 100000) : path(dir + "/source"), data(pattern(size)) {
        write_file(path, data);
        EXPECT_EQ(::chmod(path.c_str(), 0641), 0);
        // The times are set after the data is written, because writing would move the modification
        // time. Setting attributes afterwards changes the inode's change time but leaves these two
        // alone.
        set_times(path, timespec{1'000'000'123, 456'789'012}, timespec{1'200'000'000, 999'999'999});
        xattrs = user_xattrs_supported(dir);
        if (xattrs) {
            EXPECT_EQ(::setxattr(path.c_str(), "user.first", "one", 3, 0), 0);
            // The length is given as 9 (3 + 1 + 5) because the value holds a 0 byte. A copy that
            // treated values as C strings would deliver just "two".
            EXPECT_EQ(::setxattr(path.c_str(), "user.second", "two\0bytes", 9, 0), 0);
        }
    }
    // The destination equals the source in everything a regular copy carries.
    void expect_copied_to(const std::string& to) const {
        const Stat s(path), d(to);  // before the read below sets the access time
        EXPECT_EQ(read_file(to), data);
        EXPECT_EQ(d.s.st_mode, s.s.st_mode);
        // The access time is compared with the constant set by the constructor and not with the
        // source's present one, since reading the source during the copy may have moved that. The
        // copy thus has to take the times before it reads the data.
        EXPECT_EQ(d.s.st_atim.tv_sec, 1'000'000'123);
        EXPECT_EQ(d.s.st_atim.tv_nsec, 456'789'012);
        EXPECT_EQ(d.s.st_mtim.tv_sec, s.s.st_mtim.tv_sec);
        EXPECT_EQ(d.s.st_mtim.tv_nsec, s.s.st_mtim.tv_nsec);
        if (xattrs) {
            EXPECT_EQ(xattr_of(to, "user.first"), "one");
            EXPECT_EQ(xattr_of(to, "user.second"), std::string("two\0bytes", 9));
        } else {
            std::printf("note: %s refuses user extended attributes; their copy is not checked\n",
                        to.substr(0, to.rfind('/')).c_str());
        }
    }
    std::string path, data;
    bool xattrs = false;
};

TEST(FsCopyTest, ANewFileGetsTheDataModeTimesAndAttributes) {
    TempDir tmp;
    const SourceFixture source(tmp.str());
    // Taken once the fixture is ready, so that a difference after the copy can come only from
    // descriptors the copy left open.
    const int before = test::open_fd_count();
    EXPECT_EQ(copied(copy(path_of(source.path), path_of(tmp / "new"))), source.data.size());
    source.expect_copied_to(tmp / "new");
    EXPECT_EQ(test::open_fd_count(), before);
}

TEST(FsCopyTest, AnExistingFileIsReplacedAndTakesTheSourcesMode) {
    TempDir tmp;
    const SourceFixture source(tmp.str(), 5000);
    const std::string to = tmp / "existing";
    // The old content is 70022 bytes against a source of 5000, so a copy that did not truncate
    // would leave a tail. The old mode 0600 differs from the source's 0641, which makes the change
    // of mode visible.
    write_file(to, pattern(70000) + "longer than the source", 0600);
    EXPECT_EQ(copied(copy(path_of(source.path), path_of(to))), 5000u);
    source.expect_copied_to(to);
}

TEST(FsCopyTest, AnEmptySourceCopiesNothingButStillCreates) {
    TempDir tmp;
    write_file(tmp / "empty", "");
    EXPECT_EQ(copied(copy(path_of(tmp / "empty"), path_of(tmp / "copy"))), 0u);
    EXPECT_EQ(read_file(tmp / "copy"), "");
}

TEST(FsCopyTest, OwnershipIsNeverCopied) {
    if (::getuid() != 0) GTEST_SKIP() << "needs the right to give a file away";
    TempDir tmp;
    write_file(tmp / "theirs", "x");
    // The source must belong to someone other than the running user, or a copied owner would look
    // the same as a fresh one.
    ASSERT_EQ(::chown((tmp / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(copied(copy(path_of(tmp / "theirs"), path_of(tmp / "mine"))), 1u);
    const Stat d(tmp / "mine");
    EXPECT_EQ(d.s.st_uid, ::getuid());
    EXPECT_EQ(d.s.st_gid, ::getgid());
}

TEST(FsCopyTest, AFifoReceivesTheDataOnlyWhileAReaderDrainsIt) {
    TempDir tmp;
    const std::string data = pattern(1 << 20);  // far more than the pipe holds
    write_file(tmp / "source", data);
    ASSERT_EQ(::chmod((tmp / "source").c_str(), 0600), 0);
    const std::string fifo = tmp / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // mkfifo applies the umask, so the mode is set again explicitly. It differs from the source's
    // 0600, and the last check uses that to show that the mode was not carried over to the FIFO.
    ASSERT_EQ(::chmod(fifo.c_str(), 0644), 0);
    // Open before the copy starts, so neither side waits for the other.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string received;
    std::thread drain([&] {
        // The deadline lets the thread end, and the join return, even when the copy fails early
        // and the full amount never arrives.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(900);
        char buf[65536];
        while (received.size() < data.size() && std::chrono::steady_clock::now() < deadline) {
            pollfd p{reader, POLLIN, 0};
            // A timeout or an error from poll goes back to the loop condition, so the deadline is
            // looked at again after at most about 50 ms of waiting.
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::read(reader, buf, sizeof buf);
            if (n > 0) received.append(buf, static_cast<std::size_t>(n));
        }
    });
    const io::Result<u64> r = copy(path_of(tmp / "source"), path_of(fifo));
    // The thread appends to received without a lock, so the string may be read only after this
    // join. The reading end also has to stay open until the thread is done with it.
    drain.join();
    ::close(reader);
    EXPECT_EQ(copied(r), data.size());
    EXPECT_TRUE(received == data) << received.size() << " bytes received";
    EXPECT_EQ(Stat(fifo).s.st_mode, static_cast<mode_t>(S_IFIFO | 0644));
}

TEST(FsCopyTest, CopiesBetweenTwoFileSystems) {
    TempDir from("/tmp");
    TempDir to("/dev/shm");
    const SourceFixture source(from.str());
    struct stat a, b;
    ASSERT_EQ(::stat(from.str().c_str(), &a), 0);
    ASSERT_EQ(::stat(to.str().c_str(), &b), 0);
    // Without two different devices the copy would not cross file systems and the test would pass
    // without showing anything.
    ASSERT_NE(a.st_dev, b.st_dev);
    EXPECT_EQ(copied(copy(path_of(source.path), path_of(to / "copy"))), source.data.size());
    // The attributes are checked only where the destination takes them.
    SourceFixture checked = source;
    // The copied fixture keeps the same path and data, so it still compares against the original
    // source. Clearing the flag replaces the attribute checks with the printed note.
    checked.xattrs = source.xattrs && user_xattrs_supported(to.str());
    checked.expect_copied_to(to / "copy");
}

TEST(FsCopyTest, TheSourceItselfUnderAnyNameIsRefusedAndKept) {
    TempDir tmp;
    const SourceFixture source(tmp.str());
    ASSERT_EQ(::link(source.path.c_str(), (tmp / "hard").c_str()), 0);
    // A relative link target is resolved from the link's own directory, so this leads to the
    // source inside tmp.
    ASSERT_EQ(::symlink("source", (tmp / "soft").c_str()), 0);
    const Stat before_stat(source.path);
    const int before = test::open_fd_count();
    for (const std::string& to : {source.path, tmp / "hard", tmp / "soft", tmp / "./source"}) {
        const io::Result<u64> r = copy(path_of(source.path), path_of(to));
        ASSERT_TRUE(r.is_err()) << to;
        EXPECT_EQ(r.error().kind(), io::ErrorKind::InvalidInput);
        EXPECT_EQ(render<"{}">(r.error()), "the source and destination are the same file");
        // Opening the destination with truncation before noticing that both are one file would
        // empty the source, and this comparison would show it.
        EXPECT_EQ(read_file(source.path), source.data) << to;
        const Stat after(source.path);
        EXPECT_EQ(after.s.st_mode, before_stat.s.st_mode);
        EXPECT_EQ(after.s.st_mtim.tv_nsec, before_stat.s.st_mtim.tv_nsec);
        EXPECT_EQ(test::open_fd_count(), before);
    }
}

TEST(FsCopyTest, SourcesThatAreNoRegularFilesAreRefusedWithoutALeak) {
    TempDir tmp;
    ASSERT_EQ(::mkdir((tmp / "dir").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0644), 0);  // no writer: opening must not wait
    const int before = test::open_fd_count();
    // The two devices can be opened and read, so they have to be refused by file type. /dev/zero
    // has no end, and copying it would not finish.
    for (const std::string& from : {tmp / "dir", tmp / "fifo", std::string("/dev/null"), std::string("/dev/zero")}) {
        const io::Result<u64> r = copy(path_of(from), path_of(tmp / "to"));
        ASSERT_TRUE(r.is_err()) << from;
        EXPECT_EQ(r.error().kind(), io::ErrorKind::InvalidInput) << from;
        EXPECT_EQ(render<"{}">(r.error()), "the source path is not an existing regular file");
        // The source has to be judged before the destination is created, otherwise a refused copy
        // would leave an empty file behind.
        EXPECT_FALSE(test::exists_no_follow(tmp / "to"));
        EXPECT_EQ(test::open_fd_count(), before) << from;
    }
    // A socket cannot even be opened: the open's own error.
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = tmp / "socket";
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    // Binding creates the socket's entry in the file system, which then serves as the source path.
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const io::Result<u64> r = copy(path_of(socket_path), path_of(tmp / "to"));
    ::close(s);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(ENXIO)));
    // The test's own socket was opened after the count was taken, so it must be closed before this
    // comparison.
    EXPECT_EQ(test::open_fd_count(), before);
}

TEST(FsCopyTest, FailuresAreTheFailingCallsOwnAndLeaveNoDescriptor) {
    TempDir tmp;
    write_file(tmp / "source", "data");
    ASSERT_EQ(::mkdir((tmp / "dir").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("loop", (tmp / "loop").c_str()), 0);
    struct Case {
        std::string from, to;
        int error;
    };
    // The rows fail at different depths: a missing source fails with nothing open, a bad
    // destination with the source open, and /dev/full accepts the open and refuses the write, so
    // both descriptors are open by then.
    const Case cases[] = {
        {tmp / "missing", tmp / "to", ENOENT}, {tmp / "loop", tmp / "to", ELOOP},
        {tmp / "source", tmp / "no/such/dir", ENOENT}, {tmp / "source", tmp / "dir", EISDIR},
        {tmp / "source", "/dev/full", ENOSPC}, {tmp / "source", tmp / "source/below", ENOTDIR},
    };
    const int before = test::open_fd_count();
    for (const Case& c : cases) {
        const io::Result<u64> r = copy(path_of(c.from), path_of(c.to));
        ASSERT_TRUE(r.is_err()) << c.from << " -> " << c.to;
        EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(c.error))) << c.from << " -> " << c.to;
        EXPECT_EQ(test::open_fd_count(), before);
    }
    EXPECT_EQ(read_file(tmp / "source"), "data");
}

TEST(FsCopyTest, ANulByteInEitherPathFailsBeforeAnyCall) {
    fault::Scope scope;
    fault::record();
    for (const auto& [from, to] : {std::pair{path_of("/tmp/a\0b"), path_of("/tmp/c")},
                                   std::pair{path_of("/tmp/a"), path_of("/tmp/c\0d")}}) {
        const io::Result<u64> r = copy(from, to);
        ASSERT_TRUE(r.is_err());
        EXPECT_EQ(render<"{}">(r.error()), "data provided contains a nul byte");
    }
    usize calls = 0;
    (void)fault::records(calls);
    // In the second pair the source path is fine by itself, so a count of 0 also requires the
    // destination path to be checked before the source is opened.
    EXPECT_EQ(calls, 0u);
}

// Copies through the seam's plan and checks the data and the calls made.
struct Forced {
    TempDir tmp;
    std::string data = pattern(300000);
    Forced() { write_file(tmp / "source", data); }
    io::Result<u64> run() { return copy(path_of(tmp / "source"), path_of(tmp / "to")); }
};

TEST(FsCopyTest, EachKernelRefusalHandsTheRestToTheNextLevel) {
    struct Case {
        int copy_range_error;  // 0: the kernel copy works
        int sendfile_error;    // 0: sendfile works
        bool reads;            // the read/write level is reached
    };
    const Case cases[] = {
        {EXDEV, 0, false},     {EINVAL, 0, false},     {EOPNOTSUPP, 0, false},   {ENOSYS, 0, false},
        {EXDEV, EINVAL, true}, {ENOSYS, ENOSYS, true}, {EINVAL, EOPNOTSUPP, true},
    };
    for (const Case& c : cases) {
        // Declared before the scope, so the source is written before any fault is planned and the
        // scope ends before the directory is removed.
        Forced f;
        fault::Scope scope;
        if (c.copy_range_error != 0) fault::fail(Call::CopyFileRange, c.copy_range_error);
        if (c.sendfile_error != 0) fault::fail(Call::Sendfile, c.sendfile_error);
        // At 4096 bytes a call, 300000 bytes need at least 74 writes. A loop that took a short
        // write for a complete one would lose data.
        fault::cap(Call::Write, 4096);  // short writes in the last level
        fault::record();
        EXPECT_EQ(copied(f.run()), f.data.size()) << c.copy_range_error << "/" << c.sendfile_error;
        // Every row refuses this call, so a count of one shows that the refusal is not retried and
        // the level is not entered again later.
        EXPECT_EQ(fault::count_of(Call::CopyFileRange), 1u);
        EXPECT_EQ(fault::count_of(Call::Sendfile) > 0, c.copy_range_error != 0);
        EXPECT_EQ(fault::count_of(Call::Read) > 0, c.reads);
        EXPECT_TRUE(read_file(f.tmp / "to") == f.data);
    }
}

TEST(FsCopyTest, ALevelThatGivesUpHalfwayLeavesTheRestToTheNext) {
    Forced f;
    fault::Scope scope;
    fault::cap(Call::CopyFileRange, 10000);
    fault::cap(Call::Sendfile, 7000);
    // The third argument is how many calls fail and the fourth how many pass first. Three calls of
    // 10000 bytes succeed here and the fourth is refused.
    fault::fail(Call::CopyFileRange, EXDEV, 1, 3);  // after 30000 bytes
    fault::fail(Call::Sendfile, EINVAL, 1, 5);      // after 35000 more
    // The two kernel levels move 30000 and 35000 bytes, leaving 235000 for read and write. The
    // returned total must add up all three, and each level must start where the one before
    // stopped.
    EXPECT_EQ(copied(f.run()), f.data.size());
    EXPECT_TRUE(read_file(f.tmp / "to") == f.data);
}

TEST(FsCopyTest, InterruptedCallsAreRepeatedAtEveryLevel) {
    Forced f;
    fault::Scope scope;
    // Plans for one call are used in order: two interruptions, then the refusal below that passes
    // the work on to sendfile. Sendfile gets the same sequence, so the read and write level is
    // reached as well.
    fault::fail(Call::CopyFileRange, EINTR, 2);
    fault::fail(Call::CopyFileRange, ENOSYS, 1);
    fault::fail(Call::Sendfile, EINTR, 2);
    fault::fail(Call::Sendfile, ENOSYS, 1);
    fault::fail(Call::Read, EINTR, 2, 1);
    fault::fail(Call::Write, EINTR, 2, 1);
    fault::fail(Call::Ftruncate, EINTR, 1);
    fault::fail(Call::Fchmod, EINTR, 1);
    // The first open goes through and the second is interrupted once.
    fault::fail(Call::Open, EINTR, 1, 1);
    EXPECT_EQ(copied(f.run()), f.data.size());
    EXPECT_TRUE(read_file(f.tmp / "to") == f.data);
}

TEST(FsCopyTest, AnyOtherFailureEndsTheCopyWithItsError) {
    struct Case {
        Call call;
        u32 skip;
        int error;
    };
    // None of the copy errors here is one of the refusals that hand over to the next level, so the
    // copy must stop. Fchmod appears with 0 and 1 calls let through, so that both its first and
    // its second call are made to fail.
    const Case cases[] = {
        {Call::CopyFileRange, 1, EIO}, {Call::Sendfile, 0, ENOSPC}, {Call::Flistxattr, 0, EIO},
        {Call::Fgetxattr, 0, EIO},     {Call::Fsetxattr, 0, EIO},   {Call::Futimens, 0, EPERM},
        {Call::Fchmod, 0, EPERM},      {Call::Fchmod, 1, EPERM},    {Call::Ftruncate, 0, EIO},
        {Call::Statx, 1, EIO},
    };
    for (const Case& c : cases) {
        Forced f;
        if (c.call == Call::Fgetxattr || c.call == Call::Fsetxattr) {
            if (!user_xattrs_supported(f.tmp.str())) continue;  // nothing to get or set
            // Without an attribute on the source these calls would not be made and the planned
            // fault would not be met.
            ASSERT_EQ(::setxattr((f.tmp / "source").c_str(), "user.a", "1", 1, 0), 0);
        }
        const int before = test::open_fd_count();
        // The result is declared outside the block so that it outlives the scope. The checks below
        // then run with the fault plan already ended.
        io::Result<u64> r = Ok(u64{0});
        {
            fault::Scope scope;
            // Sendfile is reached only after the kernel copy has given up, so that refusal has to
            // be planned too.
            if (c.call == Call::Sendfile) fault::fail(Call::CopyFileRange, EXDEV);
            fault::fail(c.call, c.error, 1, c.skip);
            r = f.run();
        }
        ASSERT_TRUE(r.is_err()) << static_cast<int>(c.call);
        EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(c.error))) << static_cast<int>(c.call);
        EXPECT_EQ(test::open_fd_count(), before);
        EXPECT_EQ(read_file(f.tmp / "source"), f.data);
    }
}

TEST(FsCopyTest, AttributesTheDestinationRefusesAreSkipped) {
    Forced f;
    if (!user_xattrs_supported(f.tmp.str())) GTEST_SKIP() << "the temporary file system refuses user attributes";
    const std::string source = f.tmp / "source";
    ASSERT_EQ(::setxattr(source.c_str(), "user.a", "1", 1, 0), 0);
    ASSERT_EQ(::setxattr(source.c_str(), "user.b", "2", 1, 0), 0);
    ASSERT_EQ(::setxattr(source.c_str(), "user.c", "3", 1, 0), 0);
    // The destination is removed in every round, because attributes left from the round before
    // would be counted as present.
    for (const int refusal : {EOPNOTSUPP, EPERM, EACCES, E2BIG, ENOSPC}) {
        ::unlink((f.tmp / "to").c_str());
        fault::Scope scope;
        fault::fail(Call::Fsetxattr, refusal, 1, 1);  // the second attribute
        ASSERT_EQ(copied(f.run()), f.data.size()) << refusal;
        int present = 0;
        for (const char* name : {"user.a", "user.b", "user.c"}) present += xattr_of(f.tmp / "to", name) != "<none>";
        // Two of three shows that one refusal loses just that attribute, while stopping at it
        // would leave one. They are counted and not named because the order in which a file system
        // lists attributes is not fixed.
        EXPECT_EQ(present, 2) << refusal;
    }
}

TEST(FsCopyTest, TheMissingCloneIsLookedUpOnceAndThenNoLongerTried) {
    TempDir tmp;
    write_file(tmp / "source", "twelve bytes");
    // The probe runs as a separate process, so copies made by other tests in this one cannot have
    // done the lookup already.
    const test::ProbeRun run = test::run_probe(QUON_FS_COPY_PROBE, {QUON_FS_COPY_PROBE, tmp.str()});
    ASSERT_EQ(run.failure, "");
    // The 12 is the length of "twelve bytes". The state goes from 1 to 0 over the first copy, and
    // the second copy still succeeds without adding a lookup.
    EXPECT_EQ(run.output, "before=1 first=12 after=0 second=12 lookups=1\n");
    EXPECT_EQ(read_file(tmp / "second"), "twelve bytes");
}

}  // namespace
}  // namespace quon::fs
