// Directory listing: the names a raw readdir loop sees (minus . and ..),
// entry paths for every shape of root, the shared open directory that an
// entry keeps alive, and a failing read that is reported once and ends the
// listing.
#include <algorithm>
#include <cstring>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted/fs/fs.hpp"
#include "hosted/fs/read_dir.hpp"
#include "hosted/sys/unix/fs/read_dir.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "support/dir_fixture.hpp"
#include "support/string_sink.hpp"

namespace quon::fs {
namespace {

namespace fault = sys::unix::fault;
using fault::Call;
using test::bytes_of;
using test::path_of;
using test::render;
using test::TempDir;

// Reference listing made with bare opendir and readdir, so a mistake in read_dir can't hide in
// both sides of a comparison. Readdir gives names in no promised order, hence the sort. A failed
// open is recorded as a test failure and gives an empty list.
std::vector<std::string> raw_names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    EXPECT_NE(d, nullptr);
    if (d == nullptr) return names;
    while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
    // Whole names are compared, so "..." and ".hidden" stay in the list.
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n == "." || n == ".."; }),
                names.end());
    std::sort(names.begin(), names.end());
    return names;
}

// The same list taken through read_dir, sorted the same way so that the two vectors can be
// compared directly. An entry that is an error fails the test but doesn't stop the loop.
std::vector<std::string> listed_names(const std::string& dir) {
    std::vector<std::string> names;
    io::Result<ReadDir> listing = read_dir(path_of(dir));
    EXPECT_TRUE(listing.is_ok());
    if (listing.is_err()) return names;
    for (io::Result<DirEntry>& e : listing.value()) {
        EXPECT_TRUE(e.is_ok());
        if (e.is_ok()) names.push_back(bytes_of(e.value().file_name()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FsDirTest, NamesEqualARawReadLoopForAnyBytesAndTheLongestNames) {
    TempDir tmp;
    // Names are bytes, not text: "\xff\xfe" and the lone \x80 are not valid UTF-8. The two long
    // names are 255 bytes each, the Linux limit for one name, so a truncated copy would show up as
    // a different name.
    const std::vector<std::string> names = {
        "plain", "with space", "\xff\xfe", "a\x80z", "caf\xc3\xa9", std::string(255, 'x'),
        std::string(254, 'y') + "\xff", "...", ".hidden", "-",
    };
    for (const std::string& n : names) test::write_file(tmp / n, n);
    ASSERT_EQ(::mkdir((tmp / "sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("missing", (tmp / "dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0644), 0);
    const std::vector<std::string> raw = raw_names(tmp.str());
    // Ten files plus sub, dangling and fifo make 13. Without this check two lists that lack the
    // same name would still compare equal.
    ASSERT_EQ(raw.size(), names.size() + 3);
    EXPECT_EQ(listed_names(tmp.str()), raw);
}

TEST(FsDirTest, AnEmptyDirectoryYieldsNothingAndNeverDotOrDotDot) {
    TempDir tmp;
    io::Result<ReadDir> listing = read_dir(path_of(tmp.str()));
    ASSERT_TRUE(listing.is_ok());
    // The directory's own records for . and .. have to be skipped inside this one call before it
    // can answer none. The second call shows that the end stays the end.
    EXPECT_TRUE(listing.value().next().is_none());
    EXPECT_TRUE(listing.value().next().is_none());
}

TEST(FsDirTest, EntryPathsJoinTheRootAsGiven) {
    TempDir tmp;
    ASSERT_EQ(::mkdir((tmp / "a").c_str(), 0755), 0);
    test::write_file(tmp / "a/name", "");
    char saved[4096];
    // The relative roots below need a change of working directory, which belongs to the whole
    // process, so the old one is kept to go back to.
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(tmp.str().c_str()), 0);
    struct Case {
        std::string root, path;
    };
    // A slash is added only when the root doesn't end in one, and nothing is normalised: "a" and
    // "a/" both give "a/name", while "a//" keeps both slashes and "./a" keeps its dot.
    const Case cases[] = {
        {"a", "a/name"}, {"a/", "a/name"}, {"./a", "./a/name"}, {"a//", "a//name"}, {tmp / "a", tmp / "a/name"},
    };
    for (const Case& c : cases) {
        io::Result<ReadDir> listing = read_dir(path_of(c.root));
        ASSERT_TRUE(listing.is_ok()) << c.root;
        // Directory a holds a single file, so the first entry is known to be "name" without
        // sorting.
        Option<io::Result<DirEntry>> e = listing.value().next();
        ASSERT_TRUE(e.is_some() && e.value().is_ok()) << c.root;
        EXPECT_EQ(bytes_of(e.value().value().path()), c.path);
        EXPECT_EQ(bytes_of(listing.value().root().as_bytes()), c.root);
    }
    ASSERT_EQ(::chdir(saved), 0);

    // The root directory already ends in its slash, so an entry must come out as "/etc" and not
    // "//etc".
    io::Result<ReadDir> root = read_dir(path_of("/"));
    ASSERT_TRUE(root.is_ok());
    usize seen = 0;
    for (io::Result<DirEntry>& e : root.value()) {
        ASSERT_TRUE(e.is_ok());
        EXPECT_EQ(bytes_of(e.value().path()), "/" + bytes_of(e.value().file_name()));
        ++seen;
    }
    // Shows that the loop above really ran over the whole directory. Both listings must see the
    // same names, so / has to stay unchanged between them.
    EXPECT_EQ(seen, raw_names("/").size());
}

// One entry of every kind the tests can make without special rights.
struct KindsFixture {
    TempDir tmp;
    // Makes six entries, and the test of recorded types counts on that number. A kind added here
    // changes the expected count there.
    KindsFixture() {
        test::write_file(tmp / "file", "1234");
        EXPECT_EQ(::mkdir((tmp / "dir").c_str(), 0755), 0);
        EXPECT_EQ(::symlink("file", (tmp / "link").c_str()), 0);
        EXPECT_EQ(::symlink("nowhere", (tmp / "dangling").c_str()), 0);
        EXPECT_EQ(::mkfifo((tmp / "fifo").c_str(), 0644), 0);
        // Binding is what creates the socket's name in the directory; the name stays after the
        // descriptor is closed.
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = tmp / "socket";
        // The path and its terminating zero have to fit in sun_path, which is 108 bytes on Linux.
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(s);
    }
};

// Uses lstat, so a symbolic link is reported as a link and a dangling one still has a type. The
// mask drops the permission bits.
mode_t lstat_type(const std::string& path) {
    struct stat s;
    EXPECT_EQ(::lstat(path.c_str(), &s), 0) << path;
    return s.st_mode & S_IFMT;
}

// Masked like lstat_type, so the two can be compared whatever permission bits the mode may carry.
mode_t type_bits(FileType t) { return t.as_inner().mode() & S_IFMT; }

TEST(FsDirTest, FileTypesComeFromTheRecordWithoutACallAndMatchLstat) {
    KindsFixture kinds;
    io::Result<ReadDir> listing = read_dir(path_of(kinds.tmp.str()));
    ASSERT_TRUE(listing.is_ok());
    usize seen = 0;
    for (io::Result<DirEntry>& e : listing.value()) {
        ASSERT_TRUE(e.is_ok());
        const std::string path = bytes_of(e.value().path());
        // Declared outside the block so that it outlives the fault scope. It starts as an error,
        // so the later is_ok check can pass only on a value set by file_type.
        io::Result<FileType> type = Err(io::Error(io::ErrorKind::Other));
        {
            // The scope covers this one query only; the metadata and lstat calls further down must
            // not enter the count.
            fault::Scope scope;
            fault::record();
            type = e.value().file_type();
            usize calls = 0;
            (void)fault::records(calls);
            // Zero calls of any kind means the type came from the directory record. This needs a
            // file system that fills in d_type, since an unknown type costs one Statx.
            EXPECT_EQ(calls, 0u) << path;
        }
        ASSERT_TRUE(type.is_ok());
        EXPECT_EQ(type_bits(type.value()), lstat_type(path)) << path;
        // The entry's metadata describes a link itself.
        io::Result<Metadata> meta = e.value().metadata();
        ASSERT_TRUE(meta.is_ok()) << path;
        EXPECT_EQ(type_bits(meta.value().file_type()), type_bits(type.value())) << path;
        struct stat s;
        ASSERT_EQ(::lstat(path.c_str(), &s), 0);
        // The inode is what tells a link from its target here: the link's text "file" and the
        // file's content "1234" are both 4 bytes long, so the length check alone would pass for
        // either.
        EXPECT_EQ(meta.value().st_ino(), static_cast<u64>(s.st_ino));
        EXPECT_EQ(meta.value().len(), static_cast<u64>(s.st_size));
        ++seen;
    }
    EXPECT_EQ(seen, 6u);
}

// Builds records by hand, because a real listing usually carries known types and would never reach
// the fallback.
TEST(FsDirTest, AnUnknownRecordTypeFallsBackToLstatOfThePath) {
    KindsFixture kinds;
    const path::PathBuf root = test::path_of(kinds.tmp.str()).to_path_buf();
    DIR* stream = ::opendir(kinds.tmp.str().c_str());
    ASSERT_NE(stream, nullptr);
    // The stream is handed over to Dir, so the test doesn't close it. All the entries made below
    // share this one object and join their names to its root.
    const sync::Shared<sys::unix::fs::InnerReadDir> shared =
        sync::Shared<sys::unix::fs::InnerReadDir>::make(sys::unix::fs::InnerReadDir{sys::unix::fs::Dir(stream), root});
    for (const char* name : {"file", "dir", "link", "fifo", "socket"}) {
        // DT_UNKNOWN is the documented "ask elsewhere" value, and 42 matches no DT_ constant. Both
        // must take the same route.
        for (const unsigned char recorded : {static_cast<unsigned char>(DT_UNKNOWN), static_cast<unsigned char>(42)}) {
            dirent record{};
            std::strcpy(record.d_name, name);
            record.d_type = recorded;
            const sys::unix::fs::DirEntry entry(record, shared);
            // A new scope for each pass, so the expected count is 1 every time rather than growing
            // to 10 over the five names and two values.
            fault::Scope scope;
            fault::record();
            io::Result<sys::unix::fs::FileType> type = entry.file_type();
            EXPECT_EQ(fault::count_of(Call::Statx), 1u) << name;
            ASSERT_TRUE(type.is_ok()) << name;
            EXPECT_EQ(type.value().mode() & S_IFMT, lstat_type(kinds.tmp / name)) << name;
        }
    }
    // A name that has gone by then gives the error of the query.
    dirent record{};
    // The zeroed record leaves d_type at 0, which is DT_UNKNOWN, so this entry also has to query
    // the path.
    std::strcpy(record.d_name, "gone");
    io::Result<sys::unix::fs::FileType> type = sys::unix::fs::DirEntry(record, shared).file_type();
    ASSERT_TRUE(type.is_err());
    EXPECT_EQ(type.error().raw_os_error(), Option<i32>(Some(ENOENT)));
}

TEST(FsDirTest, PathReadDirListsTheSameDirectory) {
    TempDir tmp;
    test::write_file(tmp / "only", "");
    const path::PathBuf root = test::path_of(tmp.str()).to_path_buf();
    // The method on a path must give the same kind of listing as the free function read_dir.
    io::Result<ReadDir> listing = root.as_path().read_dir();
    ASSERT_TRUE(listing.is_ok());
    Option<io::Result<DirEntry>> e = listing.value().next();
    ASSERT_TRUE(e.is_some() && e.value().is_ok());
    EXPECT_EQ(bytes_of(e.value().value().file_name()), "only");
    EXPECT_TRUE(listing.value().next().is_none());
}

TEST(FsDirTest, InodeNumbersAreTheDirectorysOwn) {
    TempDir tmp;
    test::write_file(tmp / "f", "");
    struct stat s;
    ASSERT_EQ(::lstat((tmp / "f").c_str(), &s), 0);
    io::Result<ReadDir> listing = read_dir(path_of(tmp.str()));
    ASSERT_TRUE(listing.is_ok());
    Option<io::Result<DirEntry>> e = listing.value().next();
    ASSERT_TRUE(e.is_some() && e.value().is_ok());
    // The entry's number comes from the directory and the other from lstat. They agree for an
    // ordinary file; for a mount point they could differ.
    EXPECT_EQ(e.value().value().ino(), static_cast<u64>(s.st_ino));
}

TEST(FsDirTest, AnEntryKeepsTheDirectoryOpenUntilItIsGone) {
    TempDir tmp;
    test::write_file(tmp / "one", "");
    test::write_file(tmp / "two", "");
    // Taken after the files are written, so the only later change in the count is the directory's
    // own descriptor.
    const int before = test::open_fd_count();
    Option<DirEntry> kept;
    {
        io::Result<ReadDir> listing = read_dir(path_of(tmp.str()));
        ASSERT_TRUE(listing.is_ok());
        EXPECT_EQ(test::open_fd_count(), before + 1);
        Option<io::Result<DirEntry>> e = listing.value().next();
        ASSERT_TRUE(e.is_some() && e.value().is_ok());
        // Moves the entry out of the result, so that it outlives both e and the listing when the
        // block ends.
        kept = Some(static_cast<DirEntry&&>(e.value().value()));
    }
    // The listing is gone; the entry still holds the stream and the root.
    EXPECT_EQ(test::open_fd_count(), before + 1);
    const std::string name = bytes_of(kept.value().file_name());
    // Readdir order is not fixed, so either file may have come first.
    EXPECT_TRUE(name == "one" || name == "two");
    EXPECT_EQ(bytes_of(kept.value().path()), tmp / name);
    // The last owner may be on another thread.
    std::thread([moved = static_cast<Option<DirEntry>&&>(kept)]() mutable {
        EXPECT_FALSE(bytes_of(moved.value().path()).empty());
        // Drops the last owner on this thread, which closes the directory. The join that follows
        // makes sure this has happened before the descriptors are counted again.
        moved = None;
    }).join();
    EXPECT_EQ(test::open_fd_count(), before);
}

TEST(FsDirTest, AFailedReadIsYieldedOnceWithItsOwnErrorThenTheListingEnds) {
    TempDir tmp;
    // Four files with . and .. make six records, so the fourth read comes well before the natural
    // end.
    for (const char* n : {"a", "b", "c", "d"}) test::write_file(tmp / n, "");
    io::Result<ReadDir> listing = read_dir(path_of(tmp.str()));
    ASSERT_TRUE(listing.is_ok());
    fault::Scope scope;
    fault::fail(Call::Readdir, EIO, 1, 3);  // the fourth read fails
    fault::record();
    usize entries = 0, errors = 0;
    // Readdir returns null both at the end and on failure, and only errno tells the two apart, so
    // a value left over from earlier matters.
    errno = EACCES;  // a stale error that must not be the one reported
    for (io::Result<DirEntry>& e : listing.value()) {
        if (e.is_ok()) {
            EXPECT_EQ(errors, 0u) << "an entry after the error";
            ++entries;
        } else {
            EXPECT_EQ(e.error().raw_os_error(), Option<i32>(Some(EIO)));
            ++errors;
        }
    }
    EXPECT_EQ(errors, 1u);
    // If both dot records are among the three good reads, just one entry is seen; if neither is,
    // three are.
    EXPECT_LE(entries, 3u);  // the first three reads may include . and ..
    // Three good reads and the failed one. The count standing at 4 after the loop shows that the
    // error itself ended the listing, without another read to find the end.
    EXPECT_EQ(fault::count_of(Call::Readdir), 4u);
    // Ended: no further read.
    EXPECT_TRUE(listing.value().next().is_none());
    EXPECT_EQ(fault::count_of(Call::Readdir), 4u);
}

TEST(FsDirTest, TheEndIsKeptWithoutFurtherReads) {
    TempDir tmp;
    test::write_file(tmp / "a", "");
    io::Result<ReadDir> listing = read_dir(path_of(tmp.str()));
    ASSERT_TRUE(listing.is_ok());
    fault::Scope scope;
    fault::record();
    while (listing.value().next().is_some()) {
    }
    // The number is measured, not fixed: it includes the dot records and the last read that found
    // nothing. Only its staying the same matters.
    const usize reads = fault::count_of(Call::Readdir);
    EXPECT_TRUE(listing.value().next().is_none());
    EXPECT_EQ(fault::count_of(Call::Readdir), reads);
}

TEST(FsDirTest, DebugFormsShowTheRootAndTheEntryPathAsByteStrings) {
    TempDir tmp;
    // This byte can't be shown as text, so the debug forms must escape it as \xFF.
    test::write_file(tmp / "\xff", "");
    io::Result<ReadDir> listing = read_dir(path_of(tmp.str()));
    ASSERT_TRUE(listing.is_ok());
    // The temporary path is pasted in as it is, so it must contain only characters that the debug
    // form leaves unescaped.
    EXPECT_EQ(render<"{:?}">(listing.value()), "ReadDir(\"" + tmp.str() + "\")");
    Option<io::Result<DirEntry>> e = listing.value().next();
    ASSERT_TRUE(e.is_some() && e.value().is_ok());
    EXPECT_EQ(render<"{:?}">(e.value().value()), "DirEntry(\"" + tmp.str() + "/\\xFF\")");
    // The alternate form puts the field on its own line, indented by four spaces and followed by a
    // comma.
    EXPECT_EQ(render<"{:#?}">(e.value().value()), "DirEntry(\n    \"" + tmp.str() + "/\\xFF\",\n)");
}

TEST(FsDirTest, FailuresAreTheOpensOwnAndLeakNothing) {
    TempDir tmp;
    test::write_file(tmp / "file", "");
    // The link's target is relative and names the link itself, so resolving it never ends and the
    // kernel gives ELOOP.
    ASSERT_EQ(::symlink("loop", (tmp / "loop").c_str()), 0);
    struct Case {
        std::string path;
        int error;
    };
    // ENOTDIR appears twice for different reasons: once the last component is a file, once a file
    // stands in the middle of the path.
    const Case cases[] = {
        {tmp / "missing", ENOENT}, {tmp / "file", ENOTDIR}, {tmp / "loop", ELOOP}, {tmp / "file/x", ENOTDIR},
    };
    const int before = test::open_fd_count();
    for (const Case& c : cases) {
        io::Result<ReadDir> listing = read_dir(path_of(c.path));
        ASSERT_TRUE(listing.is_err()) << c.path;
        EXPECT_EQ(listing.error().raw_os_error(), Option<i32>(Some(c.error))) << c.path;
        // Checked after each case, so a leak is pinned to the path that caused it.
        EXPECT_EQ(test::open_fd_count(), before);
    }
}

TEST(FsDirTest, APathWithANulByteFailsBeforeAnyCall) {
    fault::Scope scope;
    fault::record();
    // /tmp exists, so a path cut short at the zero byte would open and fail the test. The zero
    // must therefore be found before the path reaches the system.
    io::Result<ReadDir> listing = read_dir(path_of("/tmp\0x"));
    ASSERT_TRUE(listing.is_err());
    EXPECT_EQ(listing.error().kind(), io::ErrorKind::InvalidInput);
    EXPECT_EQ(render<"{}">(listing.error()), "data provided contains a nul byte");
    usize calls = 0;
    (void)fault::records(calls);
    EXPECT_EQ(calls, 0u);
}

TEST(FsDirTest, ADirectoryThatRefusesTheCallerIsPermissionDenied) {
    TempDir tmp;
    ASSERT_EQ(::mkdir((tmp / "closed").c_str(), 0700), 0);
    // The parent must be searchable by everyone. Otherwise it would cause the EACCES itself, and
    // the test would pass without ever reaching "closed".
    ASSERT_EQ(::chmod(tmp.str().c_str(), 0755), 0);
    // File permissions do not stop the superuser: the child drops to an
    // unprivileged user first.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it. Exit code 2 means the drop failed, 1 that the listing gave some other result, and 0
        // that it was refused as expected.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        io::Result<ReadDir> listing = read_dir(path_of(tmp / "closed"));
        const bool denied = listing.is_err() && listing.error().kind() == io::ErrorKind::PermissionDenied &&
                            listing.error().raw_os_error() == Option<i32>(Some(EACCES));
        ::_exit(denied ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code to read, so this has to hold before the code is
    // compared.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quon::fs
