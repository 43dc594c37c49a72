// Files and their open options: the flags every combination of options
// becomes (seen at the seam, against a model of the access-mode, validity and
// creation-mode rules), close-on-exec, the custom flags, the transfers and
// seeks through the owner and a shared reference, the size, sync and
// permission calls with their retries, and the Debug forms.
#include <cerrno>
#include <cstring>
#include <string>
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
using test::details_of;
using test::record_count;
using io::ErrorKind;
using test::render;

// The view borrows the string's storage, so the string must outlive it. Calls such as bytes("z")
// are fine because the temporary string lasts until the end of the full expression that uses it.
// The length is passed explicitly, so an embedded nul byte stays in the view.
Slice<const u8> bytes(const std::string& s) { return Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }
std::string text(const Vec<u8>& v) { return std::string(reinterpret_cast<const char*>(v.data()), v.len()); }
path::Path path_of(const std::string& s) { return path::Path::from_bytes(bytes(s)); }

// GoogleTest builds a new fixture object for each test, so each one gets its own TempDir and names
// such as "data" or "f" can be reused without clashing.
class FsFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }
    // Creates or overwrites a file through the raw system calls, so the set-up does not depend on
    // the File code under test. The checks are EXPECT because ASSERT returns without a value and
    // cannot be used in a function that returns a string.
    std::string make(const std::string& name, const std::string& contents) {
        const std::string p = dir / name;
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
        ::close(fd);
        return p;
    }
    test::TempDir dir;
};

// The model: the three rules written out as the truth table they describe.
struct Model {
    // When this is false, flags is a plain 0 and carries no meaning.
    bool valid;
    int flags;
};
// The checks run in order: some access must be asked for, then creation needs a writing mode, then
// append excludes truncation. For example, read with create is invalid, while append with create
// is valid and gives O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC.
Model model(bool read, bool write, bool append, bool truncate, bool create, bool create_new) {
    int access = 0;
    if (!read && !write && !append) return {false, 0};
    // Append counts as writing by itself, so the write option makes no difference once append is
    // set; only read decides between O_RDWR and O_WRONLY.
    if (append)
        access = (read ? O_RDWR : O_WRONLY) | O_APPEND;
    else
        access = read && write ? O_RDWR : read ? O_RDONLY : O_WRONLY;
    const bool any_creation = truncate || create || create_new;
    if (!write && !append && any_creation) return {false, 0};
    // Append with truncate contradicts itself unless create_new is also set, because a file that
    // must be new has nothing to truncate.
    if (append && truncate && !create_new) return {false, 0};
    int creation = 0;
    // create_new overrides the other two options. Append, truncate and create_new together (bits
    // 44 in the loop below) give O_CREAT | O_EXCL with no O_TRUNC.
    if (create_new)
        creation = O_CREAT | O_EXCL;
    else
        creation = (create ? O_CREAT : 0) | (truncate ? O_TRUNC : 0);
    return {true, O_CLOEXEC | access | creation};
}

TEST_F(FsFile, EveryOptionCombinationOpensWithTheModelsFlagsOrFailsWithNoCall) {
    int valid = 0;
    for (unsigned bits = 0; bits < 64; ++bits) {
        // Each option takes one bit of the counter, so 0 to 63 covers all combinations once. Bits
        // 13, for instance, is read, append and truncate, which the model rejects.
        const bool r = bits & 1, w = bits & 2, a = bits & 4, t = bits & 8, c = bits & 16, cn = bits & 32;
        SCOPED_TRACE("combination " + std::to_string(bits));
        const Model expected = model(r, w, a, t, c, cn);
        // The file is made before recording begins, and its name is unique to the combination, so
        // an earlier round cannot influence whether it exists.
        const std::string p = make("f" + std::to_string(bits), "x");
        fault::Scope scope;
        fault::record();
        io::Result<File> f = OpenOptions().read(r).write(w).append(a).truncate(t).create(c).create_new(cn).open(
            path_of(p));
        if (!expected.valid) {
            ASSERT_TRUE(f.is_err());
            // An invalid combination reports the same EINVAL the kernel would give, yet the empty
            // record on the next line shows that it was decided without a system call.
            EXPECT_EQ(f.error().raw_os_error(), Option<i32>(Some(EINVAL)));
            EXPECT_EQ(record_count(), 0u);
            continue;
        }
        ++valid;
        const std::vector<u64> opens = details_of(Call::Open);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(static_cast<int>(opens[0]), expected.flags);
        // The file exists, so only an exclusive creation fails.
        EXPECT_EQ(f.is_err(), cn);
        if (f.is_ok()) {
            EXPECT_EQ(::fcntl(f.value().as_raw_fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        }
    }
    // Read alone is valid in 1 case, with no creation option. Write without append is valid in 16:
    // two read settings times eight creation settings. Append is valid in 24: four read and write
    // settings times the six creation settings left after dropping truncate without create_new.
    // The sum guards against the model and the code agreeing on too few valid cases.
    EXPECT_EQ(valid, 41);
}

TEST_F(FsFile, CustomFlagsCannotChangeTheAccessModeButOtherwiseReachOpen) {
    const std::string p = make("data", "abc");
    {
        fault::Scope scope;
        fault::record();
        // The access bits of the custom flags are masked off before they are combined with the
        // real mode. Without that, O_WRONLY would turn this read-only open into a write-only one.
        io::Result<File> f = OpenOptions().read(true).custom_flags(O_WRONLY).open(path_of(p));
        ASSERT_TRUE(f.is_ok());
        EXPECT_EQ(static_cast<int>(details_of(Call::Open).at(0)), O_CLOEXEC | O_RDONLY);
        EXPECT_EQ(::fcntl(f.value().as_raw_fd(), F_GETFL) & O_ACCMODE, O_RDONLY);
        // The kernel refuses a write on a read-only descriptor with EBADF, which confirms the mode
        // by behaviour as well as by F_GETFL.
        io::Result<usize> w = f.value().write(bytes("z"));
        ASSERT_TRUE(w.is_err());
        EXPECT_EQ(w.error().raw_os_error(), Option<i32>(Some(EBADF)));
    }
    // A flag outside the access mode does reach the call.
    ASSERT_EQ(::symlink(p.c_str(), (dir / "link").c_str()), 0);
    // O_NOFOLLOW makes opening a symbolic link fail with ELOOP. The link's target exists and is
    // readable, so the error can only come from the custom flag having reached the kernel.
    io::Result<File> nofollow = OpenOptions().read(true).custom_flags(O_NOFOLLOW | O_RDWR).open(path_of(dir / "link"));
    ASSERT_TRUE(nofollow.is_err());
    EXPECT_EQ(nofollow.error().raw_os_error(), Option<i32>(Some(ELOOP)));
}

TEST_F(FsFile, EveryDescriptorIsCloseOnExec) {
    const std::string p = make("data", "abc");
    io::Result<File> opened = File::open(path_of(p));
    io::Result<File> created = File::create(path_of(dir / "new"));
    ASSERT_TRUE(opened.is_ok() && created.is_ok());
    // Close-on-exec belongs to the descriptor, not to the open file, and a plain dup clears it.
    // The clone therefore has to set it again for itself.
    io::Result<File> clone = opened.value().try_clone();
    ASSERT_TRUE(clone.is_ok());
    for (const File* f : {&opened.value(), &created.value(), &clone.value()})
        EXPECT_EQ(::fcntl(f->as_raw_fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_NE(clone.value().as_raw_fd(), opened.value().as_raw_fd());
}

TEST_F(FsFile, CreateUsesMode0666BeforeTheUmaskAndModeOverridesIt) {
    // The umask belongs to the whole process, so it is fixed here to make the results predictable
    // and restored before the first ASSERT, which could leave the test early. With 022, 0666
    // becomes 0644, while 0600 has no bits to lose.
    const mode_t old = ::umask(022);
    io::Result<File> plain = File::create(path_of(dir / "plain"));
    io::Result<File> custom = OpenOptions().write(true).create(true).mode(0600).open(path_of(dir / "custom"));
    ::umask(old);
    ASSERT_TRUE(plain.is_ok() && custom.is_ok());
    struct stat st;
    ASSERT_EQ(::stat((dir / "plain").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat((dir / "custom").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(FsFile, OpeningFailuresGiveTheOsErrorAndLeakNothing) {
    const std::string existing = make("data", "abc");
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0755), 0);
    struct Case {
        const char* what;
        std::string path;
        OpenOptions options;
        int error;
    };
    const Case cases[] = {
        {"missing", dir / "missing", OpenOptions().read(true), ENOENT},
        {"exclusive on existing", existing, OpenOptions().write(true).create_new(true), EEXIST},
        {"directory for writing", dir / "sub", OpenOptions().write(true), EISDIR},
        {"through a file", existing + "/x", OpenOptions().read(true), ENOTDIR},
        {"nothing set", existing, OpenOptions(), EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted separately for each case, so a leaked descriptor is reported under the case that
        // caused it.
        const int before = test::open_descriptor_count();
        io::Result<File> f = c.options.open(path_of(c.path));
        ASSERT_TRUE(f.is_err());
        EXPECT_EQ(f.error().raw_os_error(), Option<i32>(Some(c.error)));
        EXPECT_EQ(test::open_descriptor_count(), before);
    }
}

TEST_F(FsFile, APathHoldingANulByteFailsBeforeAnyCall) {
    // The nul is added as a counted one-character string, since a string literal would be cut
    // short at it.
    const std::string with_nul = std::string(dir / "a") + std::string(1, '\0') + "b";
    fault::Scope scope;
    fault::record();
    io::Result<File> f = File::create(path_of(with_nul));
    ASSERT_TRUE(f.is_err());
    EXPECT_EQ(f.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(render<"{}">(f.error()), "data provided contains a nul byte");
    EXPECT_EQ(record_count(), 0u);
    // A C string made from this path would end at the nul and name "a". Its absence shows that no
    // shortened path was created.
    EXPECT_NE(::access((dir / "a").c_str(), F_OK), 0);
}

TEST_F(FsFile, TransfersAndSeeksThroughTheOwnerAndASharedReference) {
    io::Result<File> created = OpenOptions().read(true).write(true).create(true).open(path_of(dir / "f"));
    ASSERT_TRUE(created.is_ok());
    File& file = created.value();
    ASSERT_TRUE(file.write_all(bytes("hello world")).is_ok());
    // The reference borrows the File's descriptor, so the File has to outlive it, and a seek
    // through either one moves the position for both.
    FileRef shared(file);
    fault::Scope scope;
    fault::record();
    // The file holds 11 bytes and the position is at its end. The seeks go to 6, then back one to
    // 5, then to 11 - 5 = 6, which is where "world" begins.
    EXPECT_EQ(shared.seek(io::SeekFrom::Start(6)).value(), 6u);
    EXPECT_EQ(file.seek(io::SeekFrom::Current(-1)).value(), 5u);
    EXPECT_EQ(shared.seek(io::SeekFrom::End(-5)).value(), 6u);
    // This must come before the later seeks, which would add entries of their own to the record.
    EXPECT_EQ(details_of(Call::Lseek), (std::vector<u64>{SEEK_SET, SEEK_CUR, SEEK_END}));
    u8 buf[5];
    ASSERT_TRUE(shared.read_exact(Slice<u8>(buf)).is_ok());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "world");
    // The two views share one position.
    EXPECT_EQ(file.seek(io::SeekFrom::Current(0)).value(), 11u);
    ASSERT_TRUE(shared.write_all(bytes("!")).is_ok());
    // Positional calls take their own offset and leave the shared position alone. It stays at 12,
    // where the "!" written at 11 left it.
    EXPECT_EQ(file.write_at(bytes("J"), 0).value(), 1u);
    u8 first[2];
    EXPECT_EQ(file.read_at(Slice<u8>(first), 0).value(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first), 2), "Je");
    EXPECT_EQ(file.seek(io::SeekFrom::Current(0)).value(), 12u);  // untouched by the positional calls
    EXPECT_TRUE(file.flush().is_ok());
    EXPECT_TRUE(shared.flush().is_ok());
    EXPECT_EQ(file.initializer(), io::Initializer::nop());
    EXPECT_EQ(shared.initializer(), io::Initializer::nop());

    // The whole contents through the shared reference, vectored.
    ASSERT_TRUE(shared.seek(io::SeekFrom::Start(0)).is_ok());
    Vec<u8> all;
    ASSERT_TRUE(shared.read_to_end(all).is_ok());
    EXPECT_EQ(text(all), "Jello world!");

    // A seek before the start is the kernel's EINVAL.
    io::Result<u64> bad = file.seek(io::SeekFrom::Current(-100));
    ASSERT_TRUE(bad.is_err());
    EXPECT_EQ(bad.error().raw_os_error(), Option<i32>(Some(EINVAL)));
}

TEST_F(FsFile, SetLenBeyondTheSignedRangeIsAConversionErrorWithNoCall) {
    io::Result<File> created = File::create(path_of(dir / "f"));
    ASSERT_TRUE(created.is_ok());
    const File& file = created.value();
    {
        fault::Scope scope;
        fault::record();
        // The system call takes a signed offset, so 2^63 is the smallest size that does not fit
        // and the all-ones value the largest. Passed on unchecked, they would turn negative.
        for (u64 size : {u64{1} << 63, ~u64{0}}) {
            io::Result<Unit> r = file.set_len(size);
            ASSERT_TRUE(r.is_err());
            EXPECT_EQ(r.error().kind(), ErrorKind::InvalidInput);
            EXPECT_EQ(render<"{}">(r.error()), "out of range integral type conversion attempted");
            EXPECT_EQ(render<"{:?}">(r.error()), "Custom { kind: InvalidInput, error: TryFromIntError(()) }");
        }
        EXPECT_EQ(fault::count_of(Call::Ftruncate), 0u);
    }
    // Sizes in range work in both directions: the empty file is extended to 4096 bytes and then
    // cut to 3.
    ASSERT_TRUE(file.set_len(4096).is_ok());
    EXPECT_EQ(file.metadata().value().len(), 4096u);
    ASSERT_TRUE(file.set_len(3).is_ok());
    EXPECT_EQ(file.metadata().value().len(), 3u);
}

TEST_F(FsFile, InterruptedCallsAreRepeated) {
    const std::string p = make("data", "abc");
    // Opened before recording starts, so this open is not part of the Open count checked below.
    io::Result<File> opened = OpenOptions().read(true).write(true).open(path_of(p));
    ASSERT_TRUE(opened.is_ok());
    const File& file = opened.value();
    fault::Scope scope;
    fault::record();
    // Each listed call is set to fail twice with EINTR. The operations below use each of them
    // once, so the expected count is two interrupted attempts plus the one that succeeds, 3 in
    // all.
    for (Call c : {Call::Open, Call::Ftruncate, Call::Fsync, Call::Fdatasync, Call::Fchmod, Call::Chmod})
        fault::fail(c, EINTR, 2);
    EXPECT_TRUE(File::open(path_of(p)).is_ok());
    EXPECT_TRUE(file.set_len(1).is_ok());
    EXPECT_TRUE(file.sync_all().is_ok());
    EXPECT_TRUE(file.sync_data().is_ok());
    EXPECT_TRUE(file.set_permissions(Permissions::from_mode(0600)).is_ok());
    EXPECT_TRUE(set_permissions(path_of(p), Permissions::from_mode(0640)).is_ok());
    for (Call c : {Call::Open, Call::Ftruncate, Call::Fsync, Call::Fdatasync, Call::Fchmod, Call::Chmod})
        EXPECT_EQ(fault::count_of(c), 3u) << static_cast<int>(c);
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // The descriptor call set 0600 first and the path call 0640 after it, so the last one shows.
    // The size of 1 comes from set_len, which proves that the third attempt really took effect.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_size, 1);

    // Other errors are returned at once.
    fault::fail(Call::Fsync, EIO);
    io::Result<Unit> r = file.sync_all();
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(EIO)));
    EXPECT_EQ(fault::count_of(Call::Fsync), 4u);
}

TEST_F(FsFile, RawDescriptorsGoInAndOut) {
    const std::string p = make("data", "abc");
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The File takes ownership of the descriptor here and would close it when destroyed.
    File f = File::from_raw_fd(fd);
    EXPECT_EQ(f.as_raw_fd(), fd);
    // Consuming the File hands ownership back, which is why the call needs an rvalue and why the
    // test closes the descriptor itself. Had the File closed it as well, F_GETFD would return -1.
    const int back = static_cast<File&&>(f).into_raw_fd();
    EXPECT_EQ(back, fd);
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);  // not closed
    ::close(fd);
}

TEST(FsFileDeathTest, MinusOneFailsTheDescriptorAssertion) {
    // The pattern is a regular expression, so the parentheses are escaped. -1 is refused on
    // construction, before a File can hold it.
    EXPECT_DEATH((void)File::from_raw_fd(-1), "panicked at 'assertion failed: `\\(left != right\\)`");
}

TEST_F(FsFile, DebugFormsShowPathAndAccess) {
    const std::string p = make("data", "abc");
    // The kernel reports a path with its symbolic links resolved, so the expected text is resolved
    // too in case the temporary directory is reached through a link.
    const std::string canonical = std::filesystem::canonical(p).string();
    struct Case {
        OpenOptions options;
        const char* access;
    };
    // Access is read back from the open descriptor, so append shows as write: true although the
    // write option was never set.
    const Case cases[] = {
        {OpenOptions().read(true), "read: true, write: false"},
        {OpenOptions().write(true), "read: false, write: true"},
        {OpenOptions().read(true).append(true), "read: true, write: true"},
    };
    for (const Case& c : cases) {
        io::Result<File> f = c.options.open(path_of(p));
        ASSERT_TRUE(f.is_ok());
        EXPECT_EQ(render<"{:?}">(f.value()), "File { fd: " + std::to_string(f.value().as_raw_fd()) + ", path: \"" +
                                                 canonical + "\", " + c.access + " }");
    }
    // A descriptor the kernel cannot name leaves out the path; a closed one
    // leaves out everything but the number.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The number is kept after closing so that the File below names a descriptor that is no longer
    // open. Nothing may open another one before the rendering, or the number could be in use
    // again. The File gives the number up afterwards so that its destructor does not close it.
    const int closed = fds[0];
    ::close(fds[0]);
    File ghost = File::from_raw_fd(closed);
    EXPECT_EQ(render<"{:?}">(ghost), "File { fd: " + std::to_string(closed) + " }");
    (void)static_cast<File&&>(ghost).into_raw_fd();
    ::close(fds[1]);

    // Numbers are printed in decimal: the default mode 438 is 0666, and 448 below is 0700.
    EXPECT_EQ(render<"{:?}">(OpenOptions().read(true).custom_flags(O_NOFOLLOW)),
              "OpenOptions(OpenOptions { read: true, write: false, append: false, truncate: false, create: false, "
              "create_new: false, custom_flags: " +
                  std::to_string(O_NOFOLLOW) + ", mode: 438 })");
    EXPECT_EQ(render<"{:#?}">(OpenOptions().mode(0700)),
              "OpenOptions(\n    OpenOptions {\n        read: false,\n        write: false,\n        append: false,\n"
              "        truncate: false,\n        create: false,\n        create_new: false,\n        custom_flags: 0,\n"
              "        mode: 448,\n    },\n)");
}

// The kernel's name of an open file goes into a buffer of 1024 bytes with its
// terminator: a path of 1023 bytes is shown, one of 1024 is left out.
TEST_F(FsFile, DebugLeavesOutAPathThatDoesNotFitTheBuffer) {
    // Resolved first so that the length counted here equals the length of the name the kernel
    // reports.
    const std::string base = std::filesystem::canonical(dir.path()).string();
    // Directories of 200-byte names, then a file name that makes up the rest.
    std::string deep = base;
    // The loop stops once the directory path is at least 771 bytes long, and the margin of 50
    // leaves room for a file name. A base of 20 bytes grows to 221, 422, 623 and 824, leaving
    // names of 198 and 199 bytes. A start below 771 gives names of 51 to 252 bytes, within the
    // usual limit of 255.
    while (deep.size() + 1 + 200 + 1 + 50 < 1023) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    for (usize total : {usize{1023}, usize{1024}}) {
        SCOPED_TRACE("length " + std::to_string(total));
        const std::string p = deep + "/" + std::string(total - deep.size() - 1, 'f');
        ASSERT_EQ(p.size(), total);
        io::Result<File> f = File::create(path_of(p));
        ASSERT_TRUE(f.is_ok());
        const std::string shown = render<"{:?}">(f.value());
        const std::string fd = std::to_string(f.value().as_raw_fd());
        if (total == 1023)
            EXPECT_EQ(shown, "File { fd: " + fd + ", path: \"" + p + "\", read: false, write: true }");
        else
            EXPECT_EQ(shown, "File { fd: " + fd + ", read: false, write: true }");
    }
}

}  // namespace
}  // namespace quon::fs
