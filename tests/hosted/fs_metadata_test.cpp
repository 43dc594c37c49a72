// Metadata against the kernel's own answer: for a regular file, a directory,
// a symbolic link, a FIFO, a socket and /dev/null, every field of the record
// and every accessor is compared with a raw `statx` and `lstat` of the same
// object. Also the birth time where a file system has none, the type and
// permission rules, the path queries and the Debug forms.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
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
using io::ErrorKind;
using test::render;

// The view points into the string, which must stay alive while it is used. Passing the size keeps
// an embedded nul in the path, which the path queries rely on.
path::Path path_of(const std::string& s) {
    return path::Path::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()));
}

// Seconds and nanoseconds of a time result.
std::pair<i64, i64> parts(const io::Result<time::SystemTime>& t) {
    return {t.value().as_inner().tv_sec, t.value().as_inner().tv_nsec};
}
std::pair<i64, i64> parts(const struct statx_timestamp& t) { return {t.tv_sec, t.tv_nsec}; }

class FsMetadata : public ::testing::Test {
protected:
    // Builds one object of each kind that needs no privileges; the device case uses /dev/null
    // instead. The modes given here pass through the umask, so the tests compare with what the
    // kernel reports rather than with these numbers.
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        const int fd = ::open((dir / "file").c_str(), O_WRONLY | O_CREAT, 0640);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "twelve bytes", 12), 12);
        ::close(fd);
        ASSERT_EQ(::mkdir((dir / "dir").c_str(), 0751), 0);
        // The target is relative and is resolved from the link's own directory, so the link works
        // wherever the temporary directory lies. Its text is 4 bytes long, which a later test
        // checks as the link's size.
        ASSERT_EQ(::symlink("file", (dir / "link").c_str()), 0);
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
        sock_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(sock_, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string sp = dir / "sock";
        // The socket address holds its path in a small fixed array. The strict comparison leaves
        // room for the terminator, which the copy of size + 1 bytes includes.
        ASSERT_LT(sp.size(), sizeof addr.sun_path);
        std::memcpy(addr.sun_path, sp.c_str(), sp.size() + 1);
        // Binding is what creates the socket's entry in the directory.
        ASSERT_EQ(::bind(sock_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the socket may never
        // have been created; -1 marks that case.
        if (sock_ >= 0) ::close(sock_);
    }
    test::TempDir dir;
    int sock_ = -1;
};

struct Fixture {
    const char* name;
    std::string path;
    // Chooses between the following and the non-following call on both sides of the comparison. It
    // is false for the link, which would otherwise be reported as the file it points to.
    bool follow;
    mode_t type;
};

TEST_F(FsMetadata, EveryFieldMatchesARawStatx) {
    const Fixture fixtures[] = {
        {"file", dir / "file", true, S_IFREG},     {"dir", dir / "dir", true, S_IFDIR},
        {"link", dir / "link", false, S_IFLNK},    {"fifo", dir / "fifo", true, S_IFIFO},
        {"socket", dir / "sock", true, S_IFSOCK},  {"null", "/dev/null", true, S_IFCHR},
    };
    for (const Fixture& fx : fixtures) {
        SCOPED_TRACE(fx.name);
        struct statx x;
        std::memset(&x, 0, sizeof x);
        // The birth time is not among the basic fields and has to be asked for separately. The
        // returned stx_mask says which fields were really filled in.
        ASSERT_EQ(::statx(AT_FDCWD, fx.path.c_str(), fx.follow ? 0 : AT_SYMLINK_NOFOLLOW,
                          STATX_BASIC_STATS | STATX_BTIME, &x),
                  0);
        struct stat l;
        // A second answer from the kernel through the older call. It supplies the device numbers
        // already combined, where statx gives major and minor parts.
        ASSERT_EQ(fx.follow ? ::stat(fx.path.c_str(), &l) : ::lstat(fx.path.c_str(), &l), 0);
        io::Result<Metadata> got = fx.follow ? metadata(path_of(fx.path)) : symlink_metadata(path_of(fx.path));
        ASSERT_TRUE(got.is_ok());
        const Metadata& m = got.value();

        // Checks the set-up itself: if the object were of the wrong type, the comparisons below
        // could agree and still prove nothing.
        EXPECT_EQ(x.stx_mode & S_IFMT, fx.type);
        const FileType t = m.file_type();
        // Each test is compared with the expected type, so the ones that must be false are checked
        // along with the one that must be true.
        EXPECT_EQ(t.is_file(), fx.type == S_IFREG);
        EXPECT_EQ(t.is_dir(), fx.type == S_IFDIR);
        EXPECT_EQ(t.is_symlink(), fx.type == S_IFLNK);
        EXPECT_EQ(t.is_fifo(), fx.type == S_IFIFO);
        EXPECT_EQ(t.is_socket(), fx.type == S_IFSOCK);
        EXPECT_EQ(t.is_char_device(), fx.type == S_IFCHR);
        EXPECT_FALSE(t.is_block_device());
        EXPECT_EQ(m.is_file(), fx.type == S_IFREG);
        EXPECT_EQ(m.is_dir(), fx.type == S_IFDIR);

        EXPECT_EQ(m.len(), x.stx_size);
        // The mode is the full one, type bits included. A regular file with permissions 0640 gives
        // 0100640, not 0640.
        EXPECT_EQ(m.permissions().mode(), x.stx_mode);
        EXPECT_EQ(m.st_mode(), l.st_mode);
        EXPECT_EQ(m.st_dev(), l.st_dev);
        EXPECT_EQ(m.st_dev(), makedev(x.stx_dev_major, x.stx_dev_minor));
        EXPECT_EQ(m.st_ino(), l.st_ino);
        EXPECT_EQ(m.st_nlink(), l.st_nlink);
        EXPECT_EQ(m.st_uid(), l.st_uid);
        EXPECT_EQ(m.st_gid(), l.st_gid);
        EXPECT_EQ(m.st_rdev(), l.st_rdev);
        EXPECT_EQ(m.st_size(), static_cast<u64>(l.st_size));
        EXPECT_EQ(m.st_blocks(), static_cast<u64>(l.st_blocks));
        EXPECT_EQ(m.st_blksize(), static_cast<u64>(l.st_blksize));
        EXPECT_EQ(std::make_pair(m.st_ctime(), m.st_ctime_nsec()), parts(x.stx_ctime));
        EXPECT_EQ(m.st_ctime(), l.st_ctim.tv_sec);

        EXPECT_EQ(parts(m.modified()), parts(x.stx_mtime));
        EXPECT_EQ(parts(m.accessed()), parts(x.stx_atime));
        EXPECT_EQ(std::make_pair(m.st_mtime(), m.st_mtime_nsec()), parts(x.stx_mtime));
        EXPECT_EQ(std::make_pair(m.st_atime(), m.st_atime_nsec()), parts(x.stx_atime));
        EXPECT_EQ(m.st_mtime(), l.st_mtim.tv_sec);
        EXPECT_EQ(m.st_mtime_nsec(), l.st_mtim.tv_nsec);
        // The kernel sets this bit only when it supplied a birth time. Without it, created() is an
        // error while the plain accessor falls back to 0, so a caller of st_birthtime() cannot
        // tell a missing time from the epoch.
        if (x.stx_mask & STATX_BTIME) {
            ASSERT_TRUE(m.created().is_ok());
            EXPECT_EQ(parts(m.created()), parts(x.stx_btime));
            EXPECT_EQ(std::make_pair(m.st_birthtime(), m.st_birthtime_nsec()), parts(x.stx_btime));
        } else {
            EXPECT_EQ(m.created().error().kind(), ErrorKind::Other);
            EXPECT_EQ(m.st_birthtime(), 0);
        }
        // Equal masks show that the record keeps the kernel's own account of which fields are
        // valid, the one that decides whether created() succeeds.
        EXPECT_EQ(m.as_raw_stat().statx_mask, x.stx_mask);

        // Fields this system does not have.
        EXPECT_EQ(m.st_flags(), 0u);
        EXPECT_EQ(m.st_gen(), 0u);
        EXPECT_EQ(m.st_lspare(), 0u);
        EXPECT_EQ(m.st_qspare().words[0], 0u);
        EXPECT_EQ(m.st_qspare().words[1], 0u);
    }
}

TEST_F(FsMetadata, TheTemporaryFileSystemRecordsBirthTimes) {
    struct statx x;
    ASSERT_EQ(::statx(AT_FDCWD, (dir / "file").c_str(), 0, STATX_BTIME, &x), 0);
    // Whether birth times exist depends on the file system under the temporary directory. The
    // comparison of all fields passes either way, so the skip makes it visible when the successful
    // path was not exercised.
    if (!(x.stx_mask & STATX_BTIME)) GTEST_SKIP() << "the temporary directory's file system keeps no birth times";
    io::Result<Metadata> m = metadata(path_of(dir / "file"));
    ASSERT_TRUE(m.is_ok());
    ASSERT_TRUE(m.value().created().is_ok());
    EXPECT_EQ(parts(m.value().created()), parts(x.stx_btime));
}

TEST(FsMetadataProc, CreatedIsAnErrorWhereNoBirthTimeIsRecorded) {
    // The proc file system keeps no birth times, which gives this case on any Linux machine
    // regardless of where temporary files live.
    io::Result<Metadata> m = metadata("/proc/self/status");
    ASSERT_TRUE(m.is_ok());
    io::Result<time::SystemTime> c = m.value().created();
    ASSERT_TRUE(c.is_err());
    EXPECT_EQ(c.error().kind(), ErrorKind::Other);
    EXPECT_EQ(render<"{}">(c.error()), "creation time is not recorded by this file system");
    // The other two times are there all the same.
    EXPECT_TRUE(m.value().modified().is_ok());
    EXPECT_TRUE(m.value().accessed().is_ok());
    // Searches for one part of the text, because the mode and the other times differ from run to
    // run. The missing time appears as an Err inside the output and does not make the rendering
    // fail.
    EXPECT_NE(render<"{:?}">(m.value()).find(
                  "created: Err(Custom { kind: Other, error: \"creation time is not recorded by this file system\" })"),
              std::string::npos);
}

TEST_F(FsMetadata, FollowingAndNotFollowingLinks) {
    struct stat target;
    ASSERT_EQ(::stat((dir / "file").c_str(), &target), 0);
    io::Result<Metadata> followed = metadata(path_of(dir / "link"));
    io::Result<Metadata> itself = symlink_metadata(path_of(dir / "link"));
    ASSERT_TRUE(followed.is_ok() && itself.is_ok());
    // The inode number identifies the object, so equality with the target shows that the link was
    // followed.
    EXPECT_EQ(followed.value().st_ino(), target.st_ino);
    EXPECT_TRUE(followed.value().is_file());
    EXPECT_TRUE(itself.value().file_type().is_symlink());
    EXPECT_EQ(itself.value().len(), 4u);  // the text "file"

    // The open file's record is the path's.
    io::Result<File> f = File::open(path_of(dir / "file"));
    ASSERT_TRUE(f.is_ok());
    fault::Scope scope;
    fault::record();
    io::Result<Metadata> by_fd = f.value().metadata();
    ASSERT_TRUE(by_fd.is_ok());
    // Compares the records byte by byte. This holds because nothing changes the file between the
    // two queries: opening it without reading leaves its times as they were.
    EXPECT_EQ(std::memcmp(&by_fd.value().as_raw_stat(), &followed.value().as_raw_stat(),
                          sizeof(sys::unix::compat::StatRecord)),
              0);
    // One call is enough for an open file; its path is not looked up again.
    EXPECT_EQ(fault::count_of(Call::Statx), 1u);

    // A dangling link: the link itself is there, its target is not.
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    io::Result<Metadata> gone = metadata(path_of(dir / "dangling"));
    ASSERT_TRUE(gone.is_err());
    EXPECT_EQ(gone.error().raw_os_error(), Option<i32>(Some(ENOENT)));
    EXPECT_TRUE(symlink_metadata(path_of(dir / "dangling")).is_ok());
}

TEST_F(FsMetadata, PathQueries) {
    ASSERT_EQ(::symlink("dir", (dir / "dirlink").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
    struct Case {
        const char* name;
        bool exists, is_file, is_dir;
    };
    // The first three tests follow links, so "link" and "dirlink" answer for their targets and
    // "dangling" counts as not existing. The FIFO exists but is neither file nor directory.
    // "file/below" fails with ENOTDIR rather than ENOENT and still gives false.
    const Case cases[] = {
        {"file", true, true, false},     {"dir", true, false, true},       {"link", true, true, false},
        {"dirlink", true, false, true},  {"dangling", false, false, false}, {"missing", false, false, false},
        {"fifo", true, false, false},    {"file/below", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = dir / c.name;
        EXPECT_EQ(path_of(p).exists(), c.exists);
        EXPECT_EQ(path_of(p).is_file(), c.is_file);
        EXPECT_EQ(path_of(p).is_dir(), c.is_dir);
    }
    EXPECT_TRUE(path_of(dir / "link").symlink_metadata().value().file_type().is_symlink());
    EXPECT_TRUE(path_of(dir / "link").metadata().value().is_file());
    // read_link returns the text stored in the link, not a resolved path; canonicalize on the next
    // line resolves both the ".." and the link.
    EXPECT_EQ(render<"{:?}">(path_of(dir / "link").read_link().value()), "\"file\"");
    EXPECT_EQ(render<"{:?}">(path_of(dir / "dir/../link").canonicalize().value()),
              "\"" + std::filesystem::canonical(dir / "file").string() + "\"");
    // An error makes the tests false, not a failure.
    const std::string with_nul = std::string(dir / "file") + std::string(1, '\0');
    EXPECT_FALSE(path_of(with_nul).exists());
}

TEST(FsFileType, TheTypeBitsDecideAlone) {
    struct Case {
        u16 type;
        int which;  // index of the one test that is true
    };
    // Several types share bits: 0x6000 contains both 0x4000 and 0x2000, and 0xC000 contains 0x8000
    // and 0x4000. The tests must therefore compare the whole type field, since checking a single
    // bit would call a block device a directory.
    const Case cases[] = {{0x4000, 0}, {0x8000, 1}, {0xA000, 2}, {0x6000, 3}, {0x2000, 4}, {0x1000, 5}, {0xC000, 6}};
    for (const Case& c : cases)
        for (u16 low : {u16{0}, u16{07777}, u16{0644}}) {
            const FileType t(sys::unix::fs::FileType::from_mode(static_cast<u16>(c.type | low)));
            // The order of this array must match the index given in each case above.
            const bool got[] = {t.is_dir(),          t.is_file(), t.is_symlink(), t.is_block_device(),
                                t.is_char_device(), t.is_fifo(), t.is_socket()};
            for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], i == c.which) << c.type << " " << i;
        }
    // With no type bits set, no type is assumed, not even a regular file.
    const FileType none(sys::unix::fs::FileType::from_mode(0644));
    EXPECT_FALSE(none.is_dir() || none.is_file() || none.is_symlink() || none.is_fifo());
    EXPECT_EQ(render<"{:?}">(FileType(sys::unix::fs::FileType::from_mode(0100644))),
              "FileType(FileType { mode: 33188 })");
}

TEST(FsPermissions, ReadonlyAndModes) {
    // Read-only means that none of the three write bits (0222) is set. Setting it clears them,
    // turning 0644 into 0444; clearing it sets all three, giving 0666 rather than the original
    // 0644. The type bits 0100000 survive both steps.
    Permissions p = Permissions::from_mode(0100644);
    EXPECT_FALSE(p.readonly());
    EXPECT_EQ(p.mode(), 0100644u);
    p.set_readonly(true);
    EXPECT_EQ(p.mode(), 0100444u);
    EXPECT_TRUE(p.readonly());
    p.set_readonly(false);  // write for owner, group and others alike
    EXPECT_EQ(p.mode(), 0100666u);
    EXPECT_TRUE(Permissions::from_mode(0555).readonly());
    // A write bit for others alone is enough to make it not read-only, even though the owner
    // cannot write.
    EXPECT_FALSE(Permissions::from_mode(0002).readonly());
    // The mode keeps 16 bits.
    EXPECT_EQ(Permissions::from_mode(0x1'0000 | 0755).mode(), 0755u);
    // This constant is hexadecimal, unlike the octal modes around it: the upper half is dropped
    // and 0x0600 remains.
    p.set_mode(0xFFFF'0600);
    EXPECT_EQ(p.mode(), 0xFFFFu & 0xFFFF'0600u);
    EXPECT_EQ(render<"{:?}">(Permissions::from_mode(0100644)), "Permissions(FilePermissions { mode: 33188 })");
    EXPECT_EQ(render<"{:#?}">(Permissions::from_mode(0755)),
              "Permissions(\n    FilePermissions {\n        mode: 493,\n    },\n)");
}

TEST_F(FsMetadata, PermissionsAreAppliedByPathAndByFile) {
    ASSERT_TRUE(set_permissions(path_of(dir / "file"), Permissions::from_mode(0604)).is_ok());
    EXPECT_EQ(metadata(path_of(dir / "file")).value().permissions().mode() & 07777, 0604u);
    // Taken from the file's record, so the value carries type bits as well; the kernel ignores
    // them when changing permissions. Making it read-only turns 0604 into 0404.
    Permissions p = metadata(path_of(dir / "file")).value().permissions();
    p.set_readonly(true);
    io::Result<File> f = File::open(path_of(dir / "file"));
    ASSERT_TRUE(f.is_ok());
    // Works on a file opened for reading, because changing the mode depends on who owns the file
    // and not on how it was opened.
    ASSERT_TRUE(f.value().set_permissions(p).is_ok());
    struct stat st;
    ASSERT_EQ(::stat((dir / "file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0404u);
    // Through a link, the target changes.
    ASSERT_TRUE(set_permissions(path_of(dir / "link"), Permissions::from_mode(0600)).is_ok());
    ASSERT_EQ(::stat((dir / "file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(FsMetadata, DebugShowsTypeTestsPermissionsAndTimesAsResults) {
    struct statx x;
    ASSERT_EQ(::statx(AT_FDCWD, (dir / "file").c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &x), 0);
    io::Result<Metadata> m = metadata(path_of(dir / "file"));
    ASSERT_TRUE(m.is_ok());
    // Builds the expected text from the raw kernel timestamps, so the rendering is not checked
    // against its own accessors.
    auto time = [](const struct statx_timestamp& t) {
        return "Ok(SystemTime { tv_sec: " + std::to_string(t.tv_sec) + ", tv_nsec: " + std::to_string(t.tv_nsec) +
               " })";
    };
    // Follows the kernel's mask, so the test holds on file systems with and without birth times.
    const std::string created = (x.stx_mask & STATX_BTIME)
                                    ? time(x.stx_btime)
                                    : "Err(Custom { kind: Other, error: \"creation time is not recorded by this file "
                                      "system\" })";
    // The full mode in decimal, type bits included: 0100640 would be 33184. It is expected twice,
    // since the file type and the permissions both print it.
    const std::string mode = std::to_string(x.stx_mode);
    EXPECT_EQ(render<"{:?}">(m.value()), "Metadata { file_type: FileType(FileType { mode: " + mode +
                                             " }), is_dir: false, is_file: true, permissions: "
                                             "Permissions(FilePermissions { mode: " +
                                             mode + " }), modified: " + time(x.stx_mtime) +
                                             ", accessed: " + time(x.stx_atime) + ", created: " + created + " }");
}

}  // namespace
}  // namespace quon::fs
