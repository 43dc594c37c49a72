// Real failures from the kernel, provoked without special rights: a child
// that gives up root for EACCES, two file systems for EXDEV, a child with a
// low descriptor limit for EMFILE, /dev/full for ENOSPC, a FIFO open
// interrupted by a signal for EINTR (then retried until a writer comes),
// looping links for ELOOP and directories for EISDIR. After every failure
// the process holds exactly the descriptors it held before.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted/fs/fs.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "support/string_sink.hpp"
#include "support/temp_dir.hpp"

namespace quon::fs {
namespace {

namespace fault = sys::unix::fault;
using fault::Call;
using test::render;

Slice<const u8> bytes(const std::string& s) { return Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }
path::Path path_of(const std::string& s) { return path::Path::from_bytes(bytes(s)); }

template <class R>
std::optional<int> code(const R& r) {
    if (r.is_ok()) return std::nullopt;
    const Option<i32> c = r.error().raw_os_error();
    return c.is_some() ? std::optional<int>(c.value()) : std::optional<int>(-1);
}

// Runs `body` in a forked child and returns its exit code (or -1 when it did
// not exit normally). The child's code is the index of the first failed
// check plus one, 0 when all held.
int in_child(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each check in order; the number of the first that fails, 0 when none does.
int first_failed(const std::vector<std::function<bool()>>& checks) {
    for (size_t i = 0; i < checks.size(); ++i)
        if (!checks[i]()) return static_cast<int>(i) + 1;
    return 0;
}

class FsFaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    void make(const std::string& name, mode_t mode) {
        const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "secret", 6), 6);
        ::close(fd);
        ASSERT_EQ(::chmod((dir / name).c_str(), mode), 0);
    }
    test::TempDir dir;
};

TEST_F(FsFaults, PermissionDeniedForAnUnprivilegedUser) {
    // Readable and searchable for all, writable for the owner only.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    make("private", 0600);
    ASSERT_EQ(::mkdir((dir / "closed").c_str(), 0700), 0);
    // Root passes every permission check, and anyone else owns the fixtures:
    // the child becomes nobody first, which takes root to start from.
    if (::getuid() != 0) GTEST_SKIP() << "needs to start as root to become another user";
    const int result = in_child([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return 100;
        const int before = test::open_descriptor_count();
        return first_failed({
            [&] { return code(File::open(path_of(dir / "private"))) == EACCES; },
            [&] { return code(read(path_of(dir / "private"))) == EACCES; },
            [&] { return code(write(path_of(dir / "new"), str("x"))) == EACCES; },
            [&] { return code(create_dir(path_of(dir / "sub"))) == EACCES; },
            [&] { return code(create_dir_all(path_of(dir / "sub/deeper"))) == EACCES; },
            [&] { return code(remove_file(path_of(dir / "private"))) == EACCES; },
            [&] { return code(rename(path_of(dir / "private"), path_of(dir / "moved"))) == EACCES; },
            [&] { return code(metadata(path_of(dir / "closed/anything"))) == EACCES; },
            [&] { return code(set_permissions(path_of(dir / "private"), Permissions::from_mode(0777))) == EPERM; },
            [&] { return code(canonicalize(path_of(dir / "closed/x"))) == EACCES; },
            [&] { return test::open_descriptor_count() == before; },
        });
    });
    EXPECT_EQ(result, 0);
    struct stat st;
    ASSERT_EQ(::stat((dir / "private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(FsFaults, RenameAcrossFileSystemsIsCrossDevice) {
    struct stat tmp_st, shm_st;
    if (::stat("/dev/shm", &shm_st) != 0 || ::stat(dir.path().c_str(), &tmp_st) != 0 ||
        shm_st.st_dev == tmp_st.st_dev)
        GTEST_SKIP() << "/dev/shm is not a second file system here";
    test::TempDir shm("/dev/shm");
    ASSERT_TRUE(shm.ok());
    make("file", 0644);
    const int before = test::open_descriptor_count();
    io::Result<Unit> r = rename(path_of(dir / "file"), path_of(shm / "file"));
    EXPECT_EQ(code(r), EXDEV);
    EXPECT_EQ(render<"{}">(r.error()).rfind("Invalid cross-device link", 0), 0u);
    io::Result<Unit> link = hard_link(path_of(dir / "file"), path_of(shm / "link"));
    EXPECT_EQ(code(link), EXDEV);
    EXPECT_EQ(test::open_descriptor_count(), before);
    EXPECT_EQ(::access((dir / "file").c_str(), F_OK), 0);
}

TEST_F(FsFaults, TooManyOpenFilesUnderALowLimit) {
    make("file", 0644);
    const int result = in_child([&] {
        // The lowest free descriptor number is at or above the number of
        // open ones; a limit there leaves no room for another.
        int highest = 0;
        for (int fd = 0; fd < 1024; ++fd)
            if (::fcntl(fd, F_GETFD) != -1) highest = fd;
        const rlimit low{static_cast<rlim_t>(highest + 1), static_cast<rlim_t>(highest + 1)};
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return 100;
        // Fill every free slot below the limit so that none is left.
        while (::dup(0) != -1) {
        }
        // Listing /proc/self/fd would need a descriptor itself.
        auto count = [&] {
            int n = 0;
            for (int fd = 0; fd <= highest; ++fd) n += ::fcntl(fd, F_GETFD) != -1;
            return n;
        };
        const int before = count();
        return first_failed({
            [&] { return before == highest + 1; },
            [&] { return code(File::open(path_of(dir / "file"))) == EMFILE; },
            [&] { return code(read(path_of(dir / "file"))) == EMFILE; },
            [&] { return code(write(path_of(dir / "new"), str("x"))) == EMFILE; },
            [&] {
                File borrowed = File::from_raw_fd(0);
                const bool refused = code(borrowed.try_clone()) == EMFILE;
                (void)static_cast<File&&>(borrowed).into_raw_fd();
                return refused;
            },
            [&] { return count() == before; },
        });
    });
    EXPECT_EQ(result, 0);
}

TEST_F(FsFaults, NoSpaceLeftOnTheFullDevice) {
    const int before = test::open_descriptor_count();
    io::Result<Unit> whole = write("/dev/full", str("anything"));
    EXPECT_EQ(code(whole), ENOSPC);
    io::Result<File> f = File::create("/dev/full");
    ASSERT_TRUE(f.is_ok());
    EXPECT_EQ(code(f.value().write(bytes("x"))), ENOSPC);
    EXPECT_EQ(code(f.value().write_all(bytes(std::string(1 << 16, 'y')))), ENOSPC);
    EXPECT_TRUE(f.value().flush().is_ok());  // nothing is buffered, so nothing is lost here
    f = Err(io::Error(io::ErrorKind::Other));
    EXPECT_EQ(test::open_descriptor_count(), before);
}

std::atomic<int> ALARMS{0};
void on_alarm(int) { ALARMS.fetch_add(1); }

// The number of the system call the thread `tid` is blocked in, or -1.
long blocked_in(pid_t tid) {
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(f >> number)) return -1;
    return number;
}

TEST_F(FsFaults, AnInterruptedOpenIsRetriedUntilTheWriterComes) {
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct sigaction action{}, previous{};
    action.sa_handler = on_alarm;
    action.sa_flags = 0;  // no SA_RESTART: the blocked open returns EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
    ALARMS = 0;
    const pthread_t reader = ::pthread_self();
    const pid_t reader_tid = ::gettid();
    std::atomic<bool> interrupted{false};
    std::thread helper([&] {
        // Wait until the reader is inside its open (the open's number shows
        // in its syscall file), or give it a moment where that file cannot
        // be read.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        bool seen = false;
        while (std::chrono::steady_clock::now() < deadline) {
            const long n = blocked_in(reader_tid);
            if (n == SYS_openat || n == SYS_open) {
                seen = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::pthread_kill(reader, SIGALRM);
        interrupted = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Opening for writing waits for the retried read-side open.
        const int w = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (w >= 0) {
            (void)::write(w, "hi", 2);
            ::close(w);
        }
    });
    const int before = test::open_descriptor_count();
    fault::Scope scope;
    fault::record();
    io::Result<File> f = File::open(path_of(fifo));
    const usize opens = fault::count_of(Call::Open);
    fault::reset();
    helper.join();
    ::sigaction(SIGALRM, &previous, nullptr);
    ASSERT_TRUE(f.is_ok());
    EXPECT_TRUE(interrupted.load());
    EXPECT_EQ(ALARMS.load(), 1);
    EXPECT_EQ(opens, 2u);  // the interrupted one and its retry
    Vec<u8> got;
    ASSERT_TRUE(f.value().read_to_end(got).is_ok());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data()), got.len()), "hi");
    f = Err(io::Error(io::ErrorKind::Other));
    EXPECT_EQ(test::open_descriptor_count(), before);
}

TEST_F(FsFaults, LoopingLinksAreTooManyLevels) {
    ASSERT_EQ(::symlink("b", (dir / "a").c_str()), 0);
    ASSERT_EQ(::symlink("a", (dir / "b").c_str()), 0);
    ASSERT_EQ(::symlink("self", (dir / "self").c_str()), 0);
    const int before = test::open_descriptor_count();
    for (const char* name : {"a", "b", "self"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(code(canonicalize(path_of(dir / name))), ELOOP);
        EXPECT_EQ(code(canonicalize(path_of(dir / name + "/below"))), ELOOP);
        EXPECT_EQ(code(metadata(path_of(dir / name))), ELOOP);
        EXPECT_EQ(code(File::open(path_of(dir / name))), ELOOP);
        EXPECT_FALSE(path_of(dir / name).exists());
        // The link itself is fine.
        EXPECT_TRUE(symlink_metadata(path_of(dir / name)).value().file_type().is_symlink());
    }
    EXPECT_EQ(test::open_descriptor_count(), before);
}

TEST_F(FsFaults, DirectoriesWhereFilesAreExpected) {
    ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
    const int before = test::open_descriptor_count();
    EXPECT_EQ(code(File::create(path_of(dir / "d"))), EISDIR);
    EXPECT_EQ(code(OpenOptions().read(true).write(true).open(path_of(dir / "d"))), EISDIR);
    EXPECT_EQ(code(write(path_of(dir / "d"), str("x"))), EISDIR);
    EXPECT_EQ(code(read(path_of(dir / "d"))), EISDIR);
    EXPECT_EQ(code(read_to_string(path_of(dir / "d"))), EISDIR);
    // Opening one for reading works; reading from it does not.
    io::Result<File> f = File::open(path_of(dir / "d"));
    ASSERT_TRUE(f.is_ok());
    u8 buf[4];
    EXPECT_EQ(code(f.value().read(Slice<u8>(buf))), EISDIR);
    EXPECT_TRUE(f.value().metadata().value().is_dir());
    f = Err(io::Error(io::ErrorKind::Other));
    EXPECT_EQ(test::open_descriptor_count(), before);
}

}  // namespace
}  // namespace quon::fs
