// Removal of whole trees: links inside the tree and a link as the top path
// are removed as links, a directory swapped for a link during the walk
// never leads it outside, and a failure anywhere is returned without a
// descriptor left open.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted/fs/remove_dir_all.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "support/dir_fixture.hpp"
#include "support/long_tests.hpp"
#include "support/string_sink.hpp"

namespace quon::fs {
namespace {

namespace fault = sys::unix::fault;
using fault::Call;
using test::exists_no_follow;
using test::path_of;
using test::TempDir;

// An outside directory with a file in it, which no removal may touch.
struct Outside {
    TempDir dir;
    Outside() { test::write_file(dir / "keep", "precious"); }
    bool intact() const { return test::read_file(dir / "keep") == "precious"; }
};

void make_dir(const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0) << p; }

TEST(FsRemoveTest, ATreeGoesWithItsLinksButNothingTheyPointTo) {
    TempDir tmp;
    Outside outside;
    const std::string tree = tmp / "tree";
    make_dir(tree);
    make_dir(tree + "/a");
    make_dir(tree + "/a/b");
    make_dir(tree + "/empty");
    test::write_file(tree + "/f", "x");
    test::write_file(tree + "/a/b/g", "y");
    test::write_file(tree + "/\xff\xfe", "z");
    ASSERT_EQ(::symlink(outside.dir.str().c_str(), (tree + "/to-outside").c_str()), 0);
    ASSERT_EQ(::symlink(outside.dir.str().c_str(), (tree + "/a/b/deep-link").c_str()), 0);
    ASSERT_EQ(::symlink((outside.dir / "keep").c_str(), (tree + "/to-file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (tree + "/dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((tree + "/a/fifo").c_str(), 0644), 0);
    const int before = test::open_fd_count();
    io::Result<Unit> removed = remove_dir_all(path_of(tree));
    ASSERT_TRUE(removed.is_ok()) << test::render<"{:?}">(removed.error());
    EXPECT_FALSE(exists_no_follow(tree));
    EXPECT_TRUE(outside.intact());
    EXPECT_EQ(test::open_fd_count(), before);
}

TEST(FsRemoveTest, ALinkAsTheTopPathIsRemovedAlone) {
    TempDir tmp;
    Outside outside;
    const std::string link = tmp / "link";
    ASSERT_EQ(::symlink(outside.dir.str().c_str(), link.c_str()), 0);
    EXPECT_TRUE(remove_dir_all(path_of(link)).is_ok());
    EXPECT_FALSE(exists_no_follow(link));
    EXPECT_TRUE(outside.intact());
    // The same through a trailing slash would follow the link: the walk
    // then names the directory itself, which is not ours to judge, so only
    // the plain form is the contract.
}

TEST(FsRemoveTest, WhatIsNoDirectoryFailsWithTheListingsErrorAndStays) {
    TempDir tmp;
    test::write_file(tmp / "file", "data");
    const int before = test::open_fd_count();
    struct Case {
        std::string path;
        int error;
    };
    const Case cases[] = {{tmp / "file", ENOTDIR}, {tmp / "missing", ENOENT}, {tmp / "file/below", ENOTDIR}};
    for (const Case& c : cases) {
        io::Result<Unit> removed = remove_dir_all(path_of(c.path));
        ASSERT_TRUE(removed.is_err()) << c.path;
        EXPECT_EQ(removed.error().raw_os_error(), Option<i32>(Some(c.error))) << c.path;
        EXPECT_EQ(test::open_fd_count(), before);
    }
    EXPECT_EQ(test::read_file(tmp / "file"), "data");
}

TEST(FsRemoveTest, TheFirstFailureEndsTheWalkAndEveryLevelIsClosed) {
    struct Case {
        Call call;
        u32 skip;  // calls of that kind let through first
        int error;
    };
    const Case cases[] = {
        {Call::Unlinkat, 0, EACCES}, {Call::Unlinkat, 2, EBUSY}, {Call::Openat, 1, EMFILE},
        {Call::Fdopendir, 1, ENOMEM}, {Call::Readdir, 4, EIO},  {Call::Statx, 0, EIO},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        const std::string tree = tmp / "tree";
        make_dir(tree);
        make_dir(tree + "/a");
        make_dir(tree + "/a/b");
        test::write_file(tree + "/a/b/f", "");
        test::write_file(tree + "/a/g", "");
        const int before = test::open_fd_count();
        io::Result<Unit> removed = Ok();
        {
            fault::Scope scope;
            fault::fail(c.call, c.error, 1, c.skip);
            removed = remove_dir_all(path_of(tree));
        }
        ASSERT_TRUE(removed.is_err()) << static_cast<int>(c.call) << " skip " << c.skip;
        EXPECT_EQ(removed.error().raw_os_error(), Option<i32>(Some(c.error)));
        EXPECT_EQ(test::open_fd_count(), before) << static_cast<int>(c.call) << " skip " << c.skip;
        EXPECT_TRUE(exists_no_follow(tree));
    }
}

TEST(FsRemoveTest, EachDirectoryIsOpenedBelowItsParentWithoutFollowingLinks) {
    TempDir tmp;
    const std::string tree = tmp / "tree";
    make_dir(tree);
    make_dir(tree + "/a");
    fault::Scope scope;
    fault::record();
    ASSERT_TRUE(remove_dir_all(path_of(tree)).is_ok());
    usize n = 0;
    const fault::Record* r = fault::records(n);
    usize opens = 0;
    for (usize i = 0; i < n; ++i) {
        if (r[i].call != Call::Openat) continue;
        ++opens;
        const int flags = static_cast<int>(r[i].detail);
        EXPECT_EQ(flags & (O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC), O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    }
    EXPECT_EQ(opens, 2u);
    // No listing by path: every directory is listed through its descriptor.
    EXPECT_EQ(fault::count_of(Call::Opendir), 0u);
    EXPECT_EQ(fault::count_of(Call::Fdopendir), 2u);
}

TEST(FsRemoveTest, ADirectorySwappedForALinkDuringTheWalkNeverLeadsOutside) {
    // The outside directory holds the same names as the swapped one, so a
    // walk that resolved a name through the link would remove them there.
    constexpr int FILES = 24;
    const unsigned long long rounds = test::cases(100, 3000);
    TempDir outside;
    auto fill = [&](const std::string& dir) {
        for (int i = 0; i < FILES; ++i) test::write_file(dir + "/f" + std::to_string(i), "precious");
    };
    auto intact = [&] {
        for (int i = 0; i < FILES; ++i)
            if (test::read_file(outside / ("f" + std::to_string(i))) != "precious") return false;
        return true;
    };
    fill(outside.str());
    for (unsigned long long round = 0; round < rounds; ++round) {
        TempDir tmp;
        const std::string tree = tmp / "tree", sub = tmp / "tree/sub", parked = tmp / "parked";
        make_dir(tree);
        make_dir(sub);
        fill(sub);
        std::atomic<bool> stop{false};
        std::atomic<int> swaps{0};
        std::thread swapper([&] {
            // Moves the directory out of the tree, puts a link to the outside
            // in its place, then restores it; the walk may meet either.
            while (!stop.load(std::memory_order_relaxed)) {
                if (::rename(sub.c_str(), parked.c_str()) != 0) {
                    std::this_thread::yield();  // the walk has removed it
                    continue;
                }
                (void)::symlink(outside.str().c_str(), sub.c_str());
                (void)::unlink(sub.c_str());
                (void)::rename(parked.c_str(), sub.c_str());
                swaps.fetch_add(1, std::memory_order_relaxed);
            }
        });
        while (swaps.load(std::memory_order_relaxed) < 2) std::this_thread::yield();
        (void)remove_dir_all(path_of(tree));  // may fail when a swap meets the walk
        stop.store(true, std::memory_order_relaxed);
        swapper.join();
        ASSERT_TRUE(intact()) << "round " << round;
    }
}

TEST(FsRemoveTest, APathWithANulByteFailsBeforeAnyCall) {
    fault::Scope scope;
    fault::record();
    io::Result<Unit> removed = remove_dir_all(path_of("/tmp/x\0y"));
    ASSERT_TRUE(removed.is_err());
    EXPECT_EQ(test::render<"{}">(removed.error()), "data provided contains a nul byte");
    usize calls = 0;
    (void)fault::records(calls);
    EXPECT_EQ(calls, 0u);
}

TEST(FsRemoveTest, ATreeTheCallerMayNotChangeIsLeftWithPermissionDenied) {
    TempDir tmp;
    ASSERT_EQ(::chmod(tmp.str().c_str(), 0755), 0);
    const std::string tree = tmp / "tree";
    make_dir(tree);
    test::write_file(tree + "/f", "x");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        io::Result<Unit> removed = remove_dir_all(path_of(tree));
        ::_exit(removed.is_err() && removed.error().kind() == io::ErrorKind::PermissionDenied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::read_file(tree + "/f"), "x");
}

}  // namespace
}  // namespace quon::fs
