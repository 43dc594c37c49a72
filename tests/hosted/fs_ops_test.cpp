// The whole-path operations: directories made one at a time and as whole
// trees (also against concurrent creators), removal, renaming, hard and
// symbolic links, link texts of every length around the first buffer,
// canonical paths, whole-file reads and writes with their one reservation,
// names that are not UTF-8, and paths holding a 0 byte, which reach no call.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted/fs/fs.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "support/fault_records.hpp"
#include "support/string_sink.hpp"
#include "support/temp_dir.hpp"

namespace quon::fs {
namespace {

namespace fault = sys::unix::fault;
using fault::Call;
using test::amounts_of;
using test::record_count;
using io::ErrorKind;
using test::render;

// The slice is built from the string's pointer and size, not as a C string, so 0 bytes and bytes
// that are not UTF-8 pass through unchanged. Keep the string alive for as long as the slice, or a
// path made from it, is in use.
Slice<const u8> bytes(const std::string& s) { return Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }
path::Path path_of(const std::string& s) { return path::Path::from_bytes(bytes(s)); }
std::string text(Slice<const u8> s) { return std::string(reinterpret_cast<const char*>(s.data()), s.len()); }
std::string text(const path::PathBuf& p) { return text(p.as_os_str().as_bytes()); }

// Gives nullopt for an error that carries no system code, such as the library's own "failed to
// create whole tree", so such an error can never pass for a given errno value.
std::optional<int> os_error(const io::Error& e) {
    const Option<i32> code = e.raw_os_error();
    return code.is_some() ? std::optional<int>(code.value()) : std::nullopt;
}

// Uses stat, so a link to a directory counts as one. A failed call gives false, and st is read
// only after the call has succeeded.
bool is_dir(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// GoogleTest builds a new fixture object for each test, so each test works in its own directory
// and no names carry over between them.
class FsOps : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without a usable
    // directory.
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    // Replaces the contents of an existing file; the parent directory must already exist. A failed
    // ASSERT returns from this helper only, so the calling test is marked as failed but runs on.
    void make(const std::string& name, const std::string& contents = "x") {
        const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
        ::close(fd);
    }
    test::TempDir dir;
};

TEST_F(FsOps, CreateDirUsesTheBuildersMode) {
    // The umask belongs to the whole process and takes bits away from the mode given to mkdir, so
    // it is fixed here to make the results predictable. The two checks before the restore are
    // EXPECT, not ASSERT, so a failure cannot skip the restore.
    const mode_t old = ::umask(022);
    EXPECT_TRUE(create_dir(path_of(dir / "plain")).is_ok());
    EXPECT_TRUE(DirBuilder().mode(0700).create(path_of(dir / "private")).is_ok());
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat((dir / "plain").c_str(), &st), 0);
    // The default mode 0777 without the bits of umask 022 gives 0755. The 0700 checked below has
    // no bits in common with 022 and stays as it is.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((dir / "private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    io::Result<Unit> again = create_dir(path_of(dir / "plain"));
    ASSERT_TRUE(again.is_err());
    EXPECT_EQ(os_error(again.error()), EEXIST);
    // The parent "a" does not exist, and create_dir makes one level only, so the kernel's ENOENT
    // comes back.
    io::Result<Unit> deep = create_dir(path_of(dir / "a/b"));
    ASSERT_TRUE(deep.is_err());
    EXPECT_EQ(os_error(deep.error()), ENOENT);

    // The debug text prints the mode in decimal: 511 is 0777, and 488 in the next check is 0750
    // (7*64 + 5*8).
    EXPECT_EQ(render<"{:?}">(DirBuilder()), "DirBuilder { inner: DirBuilder { mode: 511 }, recursive: false }");
    EXPECT_EQ(render<"{:?}">(DirBuilder().recursive(true).mode(0750)),
              "DirBuilder { inner: DirBuilder { mode: 488 }, recursive: true }");
}

TEST_F(FsOps, CreateDirAllBuildsWhatIsMissing) {
    fault::Scope scope;
    fault::record();
    // The calls are mkdir of a/b/c and of a/b, both failing with ENOENT, then a, which succeeds,
    // then a/b and a/b/c again: 2 failures and 3 successes make the 5 counted below.
    ASSERT_TRUE(create_dir_all(path_of(dir / "a/b/c")).is_ok());
    EXPECT_TRUE(is_dir(dir / "a/b/c"));
    // Three missing: each is tried, then built from the top down.
    EXPECT_EQ(fault::count_of(Call::Mkdir), 5u);

    fault::record();
    // A directory that is already there is a success here, while plain create_dir reports EEXIST
    // for it.
    EXPECT_TRUE(create_dir_all(path_of(dir / "a/b/c")).is_ok());  // already there
    EXPECT_TRUE(create_dir_all(path_of(dir / "a/b/c/")).is_ok());
    // Only "d" is new: the "." and ".." parts lead back through directories that exist by now.
    EXPECT_TRUE(DirBuilder().recursive(true).create(path_of(dir / "a/./b/../b/d")).is_ok());
    EXPECT_TRUE(is_dir(dir / "a/b/d"));

    // The empty path is done before any call.
    fault::record();
    EXPECT_TRUE(create_dir_all(path_of("")).is_ok());
    EXPECT_EQ(record_count(), 0u);

    // A file in the way is the failure of the call, not hidden.
    make("file");
    // mkdir answers EEXIST for a file just as it does for a directory, so that code may be turned
    // into success only after checking that the path really is a directory.
    io::Result<Unit> over_file = create_dir_all(path_of(dir / "file"));
    ASSERT_TRUE(over_file.is_err());
    EXPECT_EQ(os_error(over_file.error()), EEXIST);
    // A file among the parents gives ENOTDIR, not the ENOENT that means a missing parent, so the
    // failure must come back as it is.
    io::Result<Unit> below_file = create_dir_all(path_of(dir / "file/x/y"));
    ASSERT_TRUE(below_file.is_err());
    EXPECT_EQ(os_error(below_file.error()), ENOTDIR);
    // A link to a directory is a directory.
    ASSERT_EQ(::symlink("a", (dir / "alink").c_str()), 0);
    // mkdir does not follow a link in the last place and answers EEXIST, so success here depends
    // on a directory check that does follow links.
    EXPECT_TRUE(create_dir_all(path_of(dir / "alink")).is_ok());
    EXPECT_TRUE(create_dir_all(path_of(dir / "alink/new")).is_ok());
    EXPECT_TRUE(is_dir(dir / "a/new"));
}

TEST_F(FsOps, CreateDirAllWithNoParentLeftFailsWithItsOwnText) {
    // The system says "not found" all the way up to the root, which has no
    // parent to fall back to.
    fault::Scope scope;
    fault::record();
    // Three failures cover the three paths tried in turn: /quon-absent/x, /quon-absent and /.
    // Because mkdir is made to fail each time, nothing is created in the real root, and the real
    // answer for "/", which exists, is not seen.
    fault::fail(Call::Mkdir, ENOENT, 3);
    io::Result<Unit> r = create_dir_all(path_of("/quon-absent/x"));
    ASSERT_TRUE(r.is_err());
    // The error is the library's own and not the last ENOENT passed on, so callers cannot take it
    // for a missing file.
    EXPECT_EQ(r.error().kind(), ErrorKind::Other);
    EXPECT_EQ(render<"{}">(r.error()), "failed to create whole tree");
    EXPECT_EQ(fault::count_of(Call::Mkdir), 3u);
}

TEST_F(FsOps, ConcurrentCreatorsOfOneTreeAllSucceed) {
    constexpr int THREADS = 4;
    for (int round = 0; round < 10; ++round) {
        // Each round takes a fresh top directory, so all six levels are missing at the start and
        // the threads can collide at any of them.
        const std::string target = dir / ("r" + std::to_string(round) + "/a/b/c/d/e");
        std::atomic<int> ready{0}, failed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([&] {
                // Each thread counts itself in and then waits until all four have done so, which
                // makes the calls below start as close together as possible.
                ready.fetch_add(1);
                while (ready.load() < THREADS) std::this_thread::yield();
                // A thread may find a level missing and then lose the mkdir to another thread,
                // which gives EEXIST. That must count as success once the directory is there.
                if (create_dir_all(path_of(target)).is_err()) failed.fetch_add(1);
            });
        // The threads use target, ready and failed by reference, so they have to be joined before
        // the counter is judged and before these locals go out of scope.
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(failed.load(), 0) << "round " << round;
        EXPECT_TRUE(is_dir(target));
    }
}

TEST_F(FsOps, RemovingFilesAndDirectories) {
    make("file");
    ASSERT_EQ(::mkdir((dir / "empty").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "full").c_str(), 0755), 0);
    make("full/x");
    ASSERT_EQ(::symlink("full", (dir / "link").c_str()), 0);
    struct Case {
        const char* what;
        std::function<io::Result<Unit>()> op;
        // The errno value expected, or nullopt where the operation has to succeed.
        std::optional<int> error;
    };
    // The order matters, since the cases share one directory: the refused operations come first,
    // while their entries still exist. If "empty" were removed first, unlinking it would give
    // ENOENT instead of EISDIR. EISDIR is what Linux reports for unlinking a directory; POSIX
    // names EPERM.
    const std::vector<Case> cases = {
        {"unlink a directory", [&] { return remove_file(path_of(dir / "empty")); }, EISDIR},
        {"rmdir a file", [&] { return remove_dir(path_of(dir / "file")); }, ENOTDIR},
        {"rmdir a full one", [&] { return remove_dir(path_of(dir / "full")); }, ENOTEMPTY},
        {"unlink a missing one", [&] { return remove_file(path_of(dir / "missing")); }, ENOENT},
        {"unlink a link", [&] { return remove_file(path_of(dir / "link")); }, std::nullopt},
        {"unlink a file", [&] { return remove_file(path_of(dir / "file")); }, std::nullopt},
        {"rmdir an empty one", [&] { return remove_dir(path_of(dir / "empty")); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        io::Result<Unit> r = c.op();
        EXPECT_EQ(r.is_err() ? os_error(r.error()) : std::nullopt, c.error);
    }
    EXPECT_TRUE(is_dir(dir / "full"));  // the link went, not its target
    EXPECT_NE(::access((dir / "full/x").c_str(), F_OK), -1);
    EXPECT_EQ(::access((dir / "file").c_str(), F_OK), -1);
}

TEST_F(FsOps, RenameReplacesAndReportsTheKernelsErrors) {
    make("a", "first");
    make("b", "second");
    // The target "b" already exists, and rename replaces it without an error, so "b" must then
    // hold the text of "a".
    ASSERT_TRUE(rename(path_of(dir / "a"), path_of(dir / "b")).is_ok());
    EXPECT_EQ(text(read(path_of(dir / "b")).value().as_slice()), "first");
    EXPECT_EQ(::access((dir / "a").c_str(), F_OK), -1);
    // "a" went with the first rename, so it is the source that is missing here.
    io::Result<Unit> missing = rename(path_of(dir / "a"), path_of(dir / "c"));
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(os_error(missing.error()), ENOENT);
    ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
    // A file cannot replace a directory, not even an empty one like "d".
    io::Result<Unit> onto_dir = rename(path_of(dir / "b"), path_of(dir / "d"));
    ASSERT_TRUE(onto_dir.is_err());
    EXPECT_EQ(os_error(onto_dir.error()), EISDIR);
}

TEST_F(FsOps, HardLinkOfASymbolicLinkLinksTheLinkItself) {
    make("target", "data");
    ASSERT_EQ(::symlink("target", (dir / "soft").c_str()), 0);
    fault::Scope scope;
    fault::record();
    ASSERT_TRUE(hard_link(path_of(dir / "soft"), path_of(dir / "hard")).is_ok());
    usize n = 0;
    const fault::Record* r = fault::records(n);
    // Exactly one recorded call also shows that hard_link does not look at the source first. It is
    // an ASSERT because r[0] is read next.
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(r[0].call, Call::Linkat);
    EXPECT_EQ(r[0].detail, 0u);  // flags 0: not following
    struct stat soft, hard;
    // lstat is needed for both names: stat would follow them to "target" and could not tell a link
    // to the link from a link to the file.
    ASSERT_EQ(::lstat((dir / "soft").c_str(), &soft), 0);
    ASSERT_EQ(::lstat((dir / "hard").c_str(), &hard), 0);
    EXPECT_TRUE(S_ISLNK(hard.st_mode));
    // The same inode shows a second name for the link itself, not a new link that happens to hold
    // the same text.
    EXPECT_EQ(hard.st_ino, soft.st_ino);
    EXPECT_EQ(hard.st_nlink, 2u);

    ASSERT_TRUE(hard_link(path_of(dir / "target"), path_of(dir / "second")).is_ok());
    // The two names are "target" and "second". The symbolic link and its hard link share another
    // inode and do not count here.
    EXPECT_EQ(symlink_metadata(path_of(dir / "target")).value().st_nlink(), 2u);
    io::Result<Unit> exists = hard_link(path_of(dir / "target"), path_of(dir / "second"));
    ASSERT_TRUE(exists.is_err());
    EXPECT_EQ(os_error(exists.error()), EEXIST);
}

TEST_F(FsOps, SymbolicLinksKeepTheirTextAndReadLinkGrowsItsBuffer) {
    // The text is stored as given and not looked up, so a target that does not exist is no error.
    ASSERT_TRUE(symlink(path_of("relative/target"), path_of(dir / "one")).is_ok());
    ASSERT_TRUE(soft_link(path_of("/absolute"), path_of(dir / "two")).is_ok());
    EXPECT_EQ(text(read_link(path_of(dir / "one")).value()), "relative/target");
    EXPECT_EQ(text(read_link(path_of(dir / "two")).value()), "/absolute");
    io::Result<Unit> taken = symlink(path_of("x"), path_of(dir / "one"));
    ASSERT_TRUE(taken.is_err());
    EXPECT_EQ(os_error(taken.error()), EEXIST);

    // Around the first buffer of 256 bytes: a text that fills it needs a
    // second, larger read; the result is exactly sized either way.
    struct Case {
        usize length;
        // The buffer size passed to each readlink call, in order.
        std::vector<usize> reads;
    };
    // readlink does not say when it cuts a text short, so a completely filled buffer proves
    // nothing and the size is doubled. 255 bytes leave one free and need a single call; 256 fill
    // the first buffer and need 512; 512 fill two buffers and need 1024; 3000 fit only in 4096.
    const Case cases[] = {{1, {256}}, {255, {256}}, {256, {256, 512}}, {257, {256, 512}},
                          {512, {256, 512, 1024}}, {3000, {256, 512, 1024, 2048, 4096}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        // A slash at every 100th place gives the text names of 99 characters. Even the longest
        // text, 3000 bytes, stays below the 4096 that Linux allows for a path.
        std::string target;
        while (target.size() < c.length) target += target.size() % 100 == 99 ? '/' : 'a';
        const std::string link = dir / ("len" + std::to_string(c.length));
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        fault::Scope scope;
        fault::record();
        io::Result<path::PathBuf> got = read_link(path_of(link));
        ASSERT_TRUE(got.is_ok());
        EXPECT_EQ(text(got.value()), target);
        // The spare room of the read buffer must be given back: for 257 bytes the buffer was 512,
        // but the result keeps 257.
        EXPECT_EQ(got.value().capacity(), c.length);
        EXPECT_EQ(amounts_of(Call::Readlink), c.reads);
    }
    make("plain");
    io::Result<path::PathBuf> not_link = read_link(path_of(dir / "plain"));
    ASSERT_TRUE(not_link.is_err());
    EXPECT_EQ(os_error(not_link.error()), EINVAL);
}

TEST_F(FsOps, CanonicalizeResolvesLinksAndDots) {
    ASSERT_EQ(::mkdir((dir / "real").c_str(), 0755), 0);
    make("real/file");
    ASSERT_EQ(::symlink("real", (dir / "alias").c_str()), 0);
    // The temporary directory may itself lie below a link, so the expected text starts from its
    // resolved path and not from the path as given.
    const std::string base = std::filesystem::canonical(dir.path()).string();
    fault::Scope scope;
    fault::record();
    // Here ".." after "alias" means the parent of "real", which is the test directory again, so
    // the second "alias" is found there.
    io::Result<path::PathBuf> c = canonicalize(path_of(dir / "alias/./../alias/file"));
    ASSERT_TRUE(c.is_ok());
    EXPECT_EQ(text(c.value()), base + "/real/file");
    EXPECT_EQ(fault::count_of(Call::Realpath), 1u);
    io::Result<path::PathBuf> missing = canonicalize(path_of(dir / "alias/none"));
    ASSERT_TRUE(missing.is_err());
    EXPECT_EQ(os_error(missing.error()), ENOENT);
    // This path exists and would resolve, so EACCES can only come from the injected failure and
    // must be passed on unchanged.
    fault::fail(Call::Realpath, EACCES);
    io::Result<path::PathBuf> injected = canonicalize(path_of(dir / "alias"));
    ASSERT_TRUE(injected.is_err());
    EXPECT_EQ(os_error(injected.error()), EACCES);
}

TEST_F(FsOps, WholeFilesReserveTheirSizeOnce) {
    std::string contents(10000, 'q');
    contents[5000] = '\n';
    ASSERT_TRUE(write(path_of(dir / "big"), bytes(contents)).is_ok());
    io::Result<Vec<u8>> got = read(path_of(dir / "big"));
    ASSERT_TRUE(got.is_ok());
    EXPECT_EQ(text(got.value().as_slice()), contents);
    // The capacity is pinned at the file size plus one, 10001 here, so a buffer that grew to some
    // other size while reading would fail this check.
    EXPECT_EQ(got.value().capacity(), contents.size() + 1);
    io::Result<String> as_text = read_to_string(path_of(dir / "big"));
    ASSERT_TRUE(as_text.is_ok());
    EXPECT_EQ(as_text.value().len(), contents.size());
    EXPECT_EQ(as_text.value().capacity(), contents.size() + 1);

    // Writing again replaces the whole file.
    ASSERT_TRUE(write(path_of(dir / "big"), str("short")).is_ok());
    // Without truncation the five new bytes would be followed by the remaining 9995 old ones.
    EXPECT_EQ(text(read(path_of(dir / "big")).value().as_slice()), "short");

    // Without the size the read still gets everything.
    {
        fault::Scope scope;
        // The size only helps to choose the reservation, so failing to get it must not fail the
        // read, and EIO must not reach the caller.
        fault::fail(Call::Statx, EIO);
        io::Result<Vec<u8>> blind = read(path_of(dir / "big"));
        ASSERT_TRUE(blind.is_ok());
        EXPECT_EQ(text(blind.value().as_slice()), "short");
    }
    // A file whose size reads as 0 is read to its end.
    io::Result<String> proc = read_to_string("/proc/self/stat");
    ASSERT_TRUE(proc.is_ok());
    EXPECT_GT(proc.value().len(), 0u);

    // The byte 0xff occurs nowhere in valid UTF-8, so the text is broken after two good
    // characters.
    const std::string broken = std::string("ok") + static_cast<char>(0xff);
    ASSERT_TRUE(write(path_of(dir / "broken"), bytes(broken)).is_ok());
    io::Result<String> bad = read_to_string(path_of(dir / "broken"));
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(bad.error().kind(), ErrorKind::InvalidData);
    EXPECT_EQ(render<"{}">(bad.error()), "stream did not contain valid UTF-8");
    // Only read_to_string checks the encoding; read returns the same three bytes untouched.
    EXPECT_EQ(text(read(path_of(dir / "broken")).value().as_slice()), broken);
}

TEST_F(FsOps, NamesThatAreNotUtf8AreBytes) {
    // 0xff and 0xfe never occur in UTF-8, and 0xc3 starts a two-byte sequence that "(" does not
    // continue. Linux accepts any byte in a name except 0 and the slash.
    const std::string name = dir / std::string("\xff\xfe-\xc3(");
    const std::string renamed = dir / std::string("\x80");
    ASSERT_TRUE(write(path_of(name), str("bytes")).is_ok());
    EXPECT_EQ(::access(name.c_str(), F_OK), 0);
    EXPECT_TRUE(metadata(path_of(name)).value().is_file());
    ASSERT_TRUE(rename(path_of(name), path_of(renamed)).is_ok());
    // The link text is relative and names the file just renamed, so canonicalize below has to
    // carry the raw byte through the link to find it.
    ASSERT_TRUE(symlink(path_of(std::string("\x80")), path_of(dir / "l")).is_ok());
    EXPECT_EQ(text(read_link(path_of(dir / "l")).value()), "\x80");
    EXPECT_EQ(text(canonicalize(path_of(dir / "l")).value()),
              std::filesystem::canonical(dir.path()).string() + "/\x80");
    ASSERT_TRUE(create_dir_all(path_of(dir / std::string("\xfe/\xff"))).is_ok());
    EXPECT_TRUE(is_dir(dir / std::string("\xfe/\xff")));
    ASSERT_TRUE(remove_file(path_of(renamed)).is_ok());
}

TEST_F(FsOps, APathHoldingANulByteReachesNoCall) {
    make("f");
    // Joined from strings because a literal read as a C string would end at the 0 byte. Cut at
    // that byte, the path would name the existing file "f", so a path let through would act on a
    // real file instead of failing.
    const std::string bad = std::string(dir / "f") + std::string(1, '\0') + "x";
    const path::Path nul = path_of(bad);
    // These strings are named variables, not temporaries, so that their bytes outlive the paths
    // used in the cases below.
    const std::string good_name = dir / "f", other_name = dir / "g";
    const path::Path good = path_of(good_name);
    const path::Path other = path_of(other_name);
    // A long one takes the allocating way and must fail the same.
    const std::string long_bad = std::string(500, 'a') + std::string(1, '\0');
    struct Case {
        const char* what;
        // The operations return results of different types, so each case reduces its own to a
        // bool.
        std::function<bool()> fails;
    };
    const std::vector<Case> cases = {
        {"metadata", [&] { return metadata(nul).is_err(); }},
        {"symlink_metadata", [&] { return symlink_metadata(nul).is_err(); }},
        {"create_dir", [&] { return create_dir(nul).is_err(); }},
        {"create_dir_all", [&] { return create_dir_all(nul).is_err(); }},
        {"remove_file", [&] { return remove_file(nul).is_err(); }},
        {"remove_dir", [&] { return remove_dir(nul).is_err(); }},
        {"rename from", [&] { return rename(nul, other).is_err(); }},
        {"rename to", [&] { return rename(good, nul).is_err(); }},
        {"hard_link", [&] { return hard_link(good, nul).is_err(); }},
        {"symlink target", [&] { return symlink(nul, other).is_err(); }},
        {"soft_link link", [&] { return soft_link(good, nul).is_err(); }},
        {"set_permissions", [&] { return set_permissions(nul, Permissions::from_mode(0)).is_err(); }},
        {"read_link", [&] { return read_link(nul).is_err(); }},
        {"canonicalize", [&] { return canonicalize(nul).is_err(); }},
        {"read", [&] { return read(nul).is_err(); }},
        {"read_to_string", [&] { return read_to_string(nul).is_err(); }},
        {"write", [&] { return write(nul, str("x")).is_err(); }},
        {"File::open", [&] { return File::open(nul).is_err(); }},
        {"long path", [&] { return metadata(path_of(long_bad)).is_err(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fault::Scope scope;
        fault::record();
        EXPECT_TRUE(c.fails());
        // An error alone could still come from the kernel; an empty record shows that the path was
        // refused before any recorded call.
        EXPECT_EQ(record_count(), 0u);
    }
    io::Result<Metadata> m = metadata(nul);
    EXPECT_EQ(render<"{:?}">(m.error()), "Custom { kind: InvalidInput, error: \"data provided contains a nul byte\" }");
    // "f" is still there after the refused removal and renames, and "g", the target of a refused
    // rename and symlink, was never made.
    EXPECT_EQ(::access((dir / "f").c_str(), F_OK), 0);
    EXPECT_NE(::access((dir / "g").c_str(), F_OK), 0);
}

TEST_F(FsOps, FailingOperationsLeaveNoDescriptorOpen) {
    make("f");
    ASSERT_EQ(::mkdir((dir / "d").c_str(), 0755), 0);
    // The two links point at each other, so following either one never ends and the kernel gives
    // up with ELOOP.
    ASSERT_EQ(::symlink("loop2", (dir / "loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", (dir / "loop2").c_str()), 0);
    struct Case {
        const char* what;
        std::function<std::optional<int>()> op;
        int error;
    };
    // Generic because the operations return different result types; a success becomes nullopt.
    auto code = [](auto&& r) { return r.is_err() ? os_error(r.error()) : std::nullopt; };
    // The cases fail at different stages. Opening a directory for reading succeeds and only the
    // read gives EISDIR, and /dev/full opens but refuses the data, so there a descriptor is
    // already open when the error comes. Writing to a directory, the missing file and the path
    // below a file fail at the open itself.
    const std::vector<Case> cases = {
        {"read a directory", [&] { return code(read(path_of(dir / "d"))); }, EISDIR},
        {"read_to_string a directory", [&] { return code(read_to_string(path_of(dir / "d"))); }, EISDIR},
        {"write a directory", [&] { return code(write(path_of(dir / "d"), str("x"))); }, EISDIR},
        {"read a missing file", [&] { return code(read(path_of(dir / "none"))); }, ENOENT},
        {"write below a file", [&] { return code(write(path_of(dir / "f/x"), str("x"))); }, ENOTDIR},
        {"read a looping link", [&] { return code(read(path_of(dir / "loop1"))); }, ELOOP},
        {"metadata of a looping link", [&] { return code(metadata(path_of(dir / "loop1"))); }, ELOOP},
        {"write to a full device", [&] { return code(write("/dev/full", str("x"))); }, ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted anew for each case, so a descriptor left open is reported under the case that
        // left it.
        const int before = test::open_descriptor_count();
        // An empty optional never equals an int, so an operation that wrongly succeeds fails this
        // check too.
        EXPECT_EQ(c.op(), c.error);
        EXPECT_EQ(test::open_descriptor_count(), before);
    }
}

}  // namespace
}  // namespace quon::fs
