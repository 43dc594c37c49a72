// FileDesc: ownership, the size and slice-count clamps seen at the seam and
// against the kernel, descriptor flags, and the retry of the provided loops
// both through injected EINTRs and through a real signal interrupting a
// blocked read.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted/io/mod.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys/unix/fd.hpp"
#include "support/string_sink.hpp"

namespace quon::sys::unix {
namespace {

using fault::Call;
using io::ErrorKind;
using test::render;

// The slice points into the string's own storage, so the string must stay alive and unchanged
// while the slice is in use. A temporary string is only good within the same full expression.
Slice<const u8> bytes(const std::string& s) { return Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()); }
// A literal's bytes, without its terminator; the view never dangles.
template <usize N>
Slice<const u8> bytes(const char (&literal)[N]) {
    return Slice<const u8>(reinterpret_cast<const u8*>(literal), N - 1);
}
std::string text(const Vec<u8>& v) { return std::string(reinterpret_cast<const char*>(v.data()), v.len()); }

// A pipe whose ends are owned by FileDescs; either end can be given up early.
struct Pipe {
    // pipe() stores the read end first and the write end second. Each FileDesc takes over its
    // number, so nothing else may close them.
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        reader.emplace(fds[0]);
        writer.emplace(fds[1]);
    }
    // Optional so that reset() can close one end before the other: without a writer the reader
    // sees end of file, and without a reader a write fails with EPIPE.
    std::optional<FileDesc> reader;
    std::optional<FileDesc> writer;
};

// F_GETFD changes nothing and fails for a number that is not open, which makes it a plain probe.
// It cannot tell whether the number has since been reused for another file.
bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// Picks the fcntl command numbers out of the recorded calls, in call order. The tests' own direct
// ::fcntl calls do not pass through the seam and so do not appear.
std::vector<int> fcntl_commands() {
    usize n = 0;
    const fault::Record* r = fault::records(n);
    std::vector<int> out;
    for (usize i = 0; i < n; ++i)
        if (r[i].call == Call::Fcntl) out.push_back(static_cast<int>(r[i].detail));
    return out;
}

TEST(FileDescDeathTest, MinusOneFailsTheInequalityAssertion) {
    // The expected text is a regular expression, hence the escaped parentheses. The first check
    // covers the constructor and the second new_, which must both refuse -1.
    EXPECT_DEATH((void)FileDesc(-1), "panicked at 'assertion failed: `\\(left != right\\)`\n  left: `-1`,\n right: `-1`'");
    EXPECT_DEATH((void)FileDesc::new_(-1), "right: `-1`'");
}

TEST(FileDescTest, DebugShowsTheDescriptor) {
    Pipe p;
    const int fd = p.reader->raw();
    EXPECT_EQ(render<"{:?}">(*p.reader), "FileDesc { fd: " + std::to_string(fd) + " }");
    EXPECT_EQ(render<"{:#?}">(*p.reader), "FileDesc {\n    fd: " + std::to_string(fd) + ",\n}");
    EXPECT_EQ(p.reader->as_inner(), fd);
}

TEST(FileDescTest, OwnershipClosesExactlyOnce) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        fault::Scope scope;
        fault::record();
        FileDesc a(fds[0]);
        FileDesc b(static_cast<FileDesc&&>(a));  // the moved-from one owns nothing
        EXPECT_EQ(b.raw(), fds[0]);
        FileDesc c(fds[1]);
        // into_raw() gives up ownership, so c closes nothing when it is destroyed and the caller
        // has to close the number, as the last line of the test does.
        const int kept = static_cast<FileDesc&&>(c).into_raw();
        EXPECT_EQ(kept, fds[1]);
        EXPECT_EQ(fault::count_of(Call::Close), 0u);
        {
            // The inner block ends the life of the final owner of fds[0], so the close happens
            // there; a and b have been moved from and add no second one.
            FileDesc gone(static_cast<FileDesc&&>(b));
        }
        EXPECT_EQ(fault::count_of(Call::Close), 1u);
    }
    // Asks the kernel as well as the record: the owned end is really closed, and the released end
    // is still open.
    EXPECT_FALSE(is_open(fds[0]));
    EXPECT_TRUE(is_open(fds[1]));
    ::close(fds[1]);
}

TEST(FileDescTest, TransfersMatchTheKernel) {
    Pipe p;
    EXPECT_EQ(p.writer->write(bytes("hello")).value(), 5u);
    u8 buf[8] = {};
    // Takes three of the five bytes and leaves "lo" in the pipe for the vectored read below.
    EXPECT_EQ(p.reader->read(Slice<u8>(buf, 3)).value(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "hel");

    // Vectored both ways, across buffer boundaries.
    const io::IoSlice out[] = {io::IoSlice(bytes("ab")), io::IoSlice(), io::IoSlice(bytes("cde"))};
    // The empty slice in the middle adds nothing to the count and does not end the transfer early:
    // 2 + 0 + 3 = 5.
    EXPECT_EQ(p.writer->write_vectored(Slice<const io::IoSlice>(out)).value(), 5u);
    u8 x[3], y[10];
    io::IoSliceMut in[] = {io::IoSliceMut(Slice<u8>(x)), io::IoSliceMut(Slice<u8>(y))};
    // Seven bytes are waiting, the two left over from "hello" and the five just written. x takes
    // "loa" and y takes "bcde", so one read spans two writes and two buffers.
    EXPECT_EQ(p.reader->read_vectored(Slice<io::IoSliceMut>(in)).value(), 7u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(x), 3) + std::string(reinterpret_cast<char*>(y), 4), "loabcde");

    // The wrong end: the kernel's EBADF comes back as an Os error.
    io::Result<usize> wrong = p.writer->read(Slice<u8>(buf));
    ASSERT_TRUE(wrong.is_err());
    EXPECT_EQ(wrong.error().raw_os_error(), Option<i32>(Some(EBADF)));
}

TEST(FileDescTest, PositionalTransfersLeaveThePositionAlone) {
    char name[] = "/tmp/quon_fd_test_XXXXXX";
    // mkstemp writes the chosen name over the X characters, so the array has to be writable. The
    // name is unlinked at once, and the file disappears when its descriptor is closed.
    const int raw = ::mkstemp(name);
    ASSERT_NE(raw, -1);
    ::unlink(name);
    // From here fd owns the number; raw is only borrowed for the direct checks below and must not
    // be closed.
    FileDesc fd(raw);
    EXPECT_EQ(fd.write(bytes("0123456789")).value(), 10u);
    // Writing "XY" at offset 3 turns "0123456789" into "012XY56789", and the four bytes from
    // offset 2 are then "2XY5".
    EXPECT_EQ(fd.write_at(bytes("XY"), 3).value(), 2u);
    u8 buf[4] = {};
    EXPECT_EQ(fd.read_at(Slice<u8>(buf), 2).value(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "2XY5");
    // The C library agrees, and the position is still at the end.
    char check[10];
    ASSERT_EQ(::pread(raw, check, 10, 0), 10);
    EXPECT_EQ(std::string(check, 10), "012XY56789");
    // The sequential write moved the position to 10, and neither positional call may move it.
    EXPECT_EQ(::lseek(raw, 0, SEEK_CUR), 10);
    // Offset 10 is exactly the size of the file, so the read reports end of file as zero bytes
    // rather than as an error.
    EXPECT_EQ(fd.read_at(Slice<u8>(buf), 10).value(), 0u);
}

// A 3 GiB region that costs nothing until touched (and is never touched).
struct HugeRegion {
    // 3 GiB is 3,221,225,472 bytes, well above the transfer limit of 2,147,483,646, so a slice of
    // the whole region has to be cut.
    static constexpr usize SIZE = usize{3} << 30;
    HugeRegion() {
        void* p = ::mmap(nullptr, SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        EXPECT_NE(p, MAP_FAILED);
        base = static_cast<u8*>(p);
    }
    ~HugeRegion() { ::munmap(base, SIZE); }
    u8* base;
};

TEST(FileDescTest, OneTransferPassesAtMostTheReadLimit) {
    static_assert(FileDesc::READ_LIMIT == 2'147'483'646);
    HugeRegion huge;
    Pipe p;
    struct Case {
        Call call;
        // A plain function pointer is enough because the lambdas capture nothing. All four take a
        // mutable slice, which the writing ones pass on as a const one.
        io::Result<usize> (*run)(const FileDesc& fd, Slice<u8> buf);
    };
    const Case cases[] = {
        {Call::Read, [](const FileDesc& fd, Slice<u8> b) { return fd.read(b); }},
        {Call::Write, [](const FileDesc& fd, Slice<u8> b) { return fd.write(b); }},
        {Call::Pread, [](const FileDesc& fd, Slice<u8> b) { return fd.read_at(b, 7); }},
        {Call::Pwrite, [](const FileDesc& fd, Slice<u8> b) { return fd.write_at(b, 7); }},
    };
    for (const Case& c : cases) {
        // Two lengths above the limit, the limit itself and a small one: 2,147,483,647 must be cut
        // to 2,147,483,646, while 5 must go through unchanged.
        for (usize len : {HugeRegion::SIZE, FileDesc::READ_LIMIT + 1, FileDesc::READ_LIMIT, usize{5}}) {
            fault::Scope scope;
            // The seam fails the call, so nothing reaches the kernel; the
            // record keeps the length FileDesc asked the wrapper to pass.
            fault::fail(c.call, EIO);
            fault::record();
            // The writes also run on the read end of the pipe. That does no harm, because the seam
            // answers with EIO before the kernel could object to the direction.
            io::Result<usize> r = c.run(*p.reader, Slice<u8>(huge.base, len));
            ASSERT_TRUE(r.is_err());
            EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(EIO)));
            usize n = 0;
            const fault::Record* rec = fault::records(n);
            // Asserted, not merely expected, because rec[0] is read next and must exist.
            ASSERT_EQ(n, 1u);
            EXPECT_EQ(rec[0].call, c.call);
            EXPECT_EQ(rec[0].amount, len < FileDesc::READ_LIMIT ? len : FileDesc::READ_LIMIT) << len;
        }
    }

    // Against the kernel: a 3 GiB write to /dev/null is one short write.
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_NE(null, -1);
    FileDesc sink(null);
    // Linux itself moves a little less than READ_LIMIT in one call, so the result is checked
    // against bounds and not against an exact number.
    io::Result<usize> r = sink.write(Slice<const u8>(huge.base, HugeRegion::SIZE));
    ASSERT_TRUE(r.is_ok());
    EXPECT_GT(r.value(), 0u);
    EXPECT_LE(r.value(), FileDesc::READ_LIMIT);
}

TEST(FileDescTest, VectoredCallsPassAtMost1024Slices) {
    Pipe p;
    // One byte per slice makes the byte count returned equal to the number of slices passed. The
    // vector must not grow afterwards, since the slices point into it.
    std::vector<u8> data(2000, 'v');
    std::vector<io::IoSlice> out;
    for (usize i = 0; i < 2000; ++i) out.emplace_back(Slice<const u8>(&data[i], 1));
    {
        fault::Scope scope;
        fault::record();
        // The kernel rejects more than 1024 buffers with EINVAL, so the
        // success shows the list was cut.
        io::Result<usize> r = p.writer->write_vectored(Slice<const io::IoSlice>(out.data(), out.size()));
        ASSERT_TRUE(r.is_ok());
        EXPECT_EQ(r.value(), 1024u);
        usize n = 0;
        const fault::Record* rec = fault::records(n);
        ASSERT_EQ(n, 1u);
        EXPECT_EQ(rec[0].call, Call::Writev);
        EXPECT_EQ(rec[0].amount, 1024u);
    }
    // 1024 + 976 = 2000 bytes are now queued, enough for all 2000 read buffers, so a short
    // vectored read below can only come from the slice limit. The total also fits a default Linux
    // pipe, so this write does not block.
    EXPECT_EQ(p.writer->write(Slice<const u8>(data.data(), 976)).value(), 976u);  // 2000 bytes queued

    std::vector<u8> got(2000, 0);
    std::vector<io::IoSliceMut> in;
    for (usize i = 0; i < 2000; ++i) in.emplace_back(Slice<u8>(&got[i], 1));
    fault::Scope scope;
    fault::record();
    io::Result<usize> r = p.reader->read_vectored(Slice<io::IoSliceMut>(in.data(), in.size()));
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value(), 1024u);
    usize n = 0;
    ASSERT_EQ(fault::records(n)[0].amount, 1024u);
    // Index 1023 is the last buffer within the limit. Index 1024 keeps its zero although 976 bytes
    // are still waiting in the pipe.
    EXPECT_EQ(got[1023], 'v');
    EXPECT_EQ(got[1024], 0);
}

TEST(FileDescTest, SetNonblockingWritesFlagsOnlyWhenTheyChange) {
    struct Case {
        bool start;
        bool set;
        std::vector<int> commands;
    };
    // The flags are read each time, and written back only where start and set differ.
    const Case cases[] = {
        {false, true, {F_GETFL, F_SETFL}},
        {true, true, {F_GETFL}},
        {true, false, {F_GETFL, F_SETFL}},
        {false, false, {F_GETFL}},
    };
    for (const Case& c : cases) {
        Pipe p;
        const int fd = p.reader->raw();
        // Puts the descriptor into the starting state before recording begins, so that only the
        // commands of set_nonblocking are compared.
        ASSERT_EQ(::fcntl(fd, F_SETFL, c.start ? O_NONBLOCK : 0), 0);
        fault::Scope scope;
        fault::record();
        ASSERT_TRUE(p.reader->set_nonblocking(c.set).is_ok());
        EXPECT_EQ(fcntl_commands(), c.commands) << c.start << c.set;
        // Reads the flag back from the kernel, so the recorded commands are shown to have had the
        // wanted effect.
        EXPECT_EQ((::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0, c.set);
    }

    // A failing F_GETFL stops before any F_SETFL.
    Pipe p;
    fault::Scope scope;
    // The pipe is open and valid, so the EBADF can only be the injected one, and it must come back
    // unchanged.
    fault::fail(Call::Fcntl, EBADF);
    fault::record();
    io::Result<Unit> r = p.reader->set_nonblocking(true);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(EBADF)));
    EXPECT_EQ(fcntl_commands(), std::vector<int>{F_GETFL});
}

TEST(FileDescTest, SetCloexecUsesTheIoctl) {
    Pipe p;
    const int fd = p.reader->raw();
    // Clears the flag first, so that finding it set afterwards proves the call did it.
    ASSERT_EQ(::fcntl(fd, F_SETFD, 0), 0);
    fault::Scope scope;
    fault::record();
    ASSERT_TRUE(p.reader->set_cloexec().is_ok());
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    usize n = 0;
    const fault::Record* rec = fault::records(n);
    // One ioctl sets the flag without reading the old descriptor flags first, so exactly one
    // recorded call is expected.
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(rec[0].call, Call::Ioctl);
    EXPECT_EQ(rec[0].detail, static_cast<u64>(FIOCLEX));
}

TEST(FileDescTest, DuplicateIsCloseOnExecWithTheLowestFreeNumber) {
    Pipe p;
    // Finds the lowest free number by duplicating once and closing the copy again. The kernel
    // hands out the same number next, provided nothing else in the process opens a descriptor in
    // between.
    const int lowest = ::fcntl(p.writer->raw(), F_DUPFD, 0);
    ASSERT_NE(lowest, -1);
    ::close(lowest);
    fault::Scope scope;
    fault::record();
    io::Result<FileDesc> copy = p.writer->duplicate();
    ASSERT_TRUE(copy.is_ok());
    // F_DUPFD_CLOEXEC sets the flag in the same step as the copy. With a separate second call,
    // another thread could fork and exec in between and leak the descriptor.
    EXPECT_EQ(fcntl_commands(), std::vector<int>{F_DUPFD_CLOEXEC});
    EXPECT_EQ(copy.value().raw(), lowest);
    EXPECT_NE(::fcntl(copy.value().raw(), F_GETFD) & FD_CLOEXEC, 0);
    // The same open pipe: a write through the copy reaches the reader.
    EXPECT_EQ(copy.value().write(bytes("dup")).value(), 3u);
    u8 buf[3];
    EXPECT_EQ(p.reader->read(Slice<u8>(buf)).value(), 3u);
}

TEST(FileDescTest, ReadToEndAtEndOfFileKeepsTheLengthAndReserves32) {
    Pipe p;
    // With the last write end closed the read returns end of file; otherwise it would block
    // forever on the empty pipe.
    p.writer.reset();
    Vec<u8> v = Vec<u8>::with_capacity(2);
    v.extend_from_slice(bytes("ab"));
    io::Result<usize> r = p.reader->read_to_end(v);
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value(), 0u);
    EXPECT_EQ(text(v), "ab");
    // Room for 32 more bytes is made after the two already there, even though nothing arrives. The
    // returned count covers only appended bytes, so it is 0 and not 2.
    EXPECT_GE(v.capacity(), 2u + 32u);
    // Again on an empty vector.
    Vec<u8> empty;
    EXPECT_EQ(p.reader->read_to_end(empty).value(), 0u);
    EXPECT_EQ(empty.len(), 0u);
    EXPECT_GE(empty.capacity(), 32u);
}

TEST(FileDescTest, ReadToEndCollectsEverythingAcrossGrowth) {
    Pipe p;
    std::string sent;
    // Running numbers as "0,1,2," and so on, so that a lost, repeated or swapped chunk shows up in
    // the comparison.
    for (int i = 0; sent.size() < 20000; ++i) sent += std::to_string(i) + ",";
    std::thread writer([&] {
        // Moved into the thread so that the write end closes when the lambda returns. That close
        // is the end of file which lets read_to_end finish.
        FileDesc w = static_cast<FileDesc&&>(*p.writer);
        (void)io::SharedWriter(w).write_all(bytes(sent));
    });
    Vec<u8> v;
    // The leading ">" shows that the data is appended to what the vector holds, and that the
    // returned count leaves out the old content.
    v.extend_from_slice(bytes(">"));
    io::Result<usize> r = io::SharedReader(*p.reader).read_to_end(v);
    // Joined before the assertions, because a failing ASSERT returns from the test, and destroying
    // a thread that is still joinable ends the process.
    writer.join();
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value(), sent.size());
    EXPECT_EQ(text(v), ">" + sent);
}

TEST(FileDescTest, IsAReaderWithNoOpInitialisation) {
    Pipe p;
    const FileDesc& shared = *p.reader;
    io::SharedReader reader(shared);
    // The checks go through the base class reference, as generic reading code would use the
    // descriptor.
    io::Read& as_read = reader;
    EXPECT_EQ(as_read.initializer(), io::Initializer::nop());
    EXPECT_TRUE(as_read.is_read_vectored());
    EXPECT_EQ(render<"{:?}">(as_read.initializer()), "Initializer(false)");
    // The wrapper refers to the caller's FileDesc itself, so the descriptor must outlive the
    // reader.
    EXPECT_EQ(&reader.get_ref(), &shared);
    (void)p.writer->write(bytes("xyz"));
    u8 buf[3];
    ASSERT_TRUE(as_read.read_exact(Slice<u8>(buf)).is_ok());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "xyz");
}

// The provided loops over a FileDesc with a run of injected EINTRs, then a
// success or another error: the EINTRs are retried and never returned.
TEST(FileDescTest, InjectedInterruptsAreRetried) {
    enum class Op { ReadToEnd, ReadExact, WriteAll, WriteAllVectored };
    struct Case {
        Op op;
        u32 eintrs;
        int then;  // 0: the call reaches the kernel
    };
    // {ReadToEnd, 1, 0} gives three calls: one EINTR, one read of the data and one for the end of
    // file. {ReadToEnd, 4, EIO} gives five: four EINTRs and the failing one, with nothing tried
    // after it.
    const Case cases[] = {
        {Op::ReadToEnd, 1, 0},  {Op::ReadToEnd, 4, EIO},  {Op::ReadExact, 3, 0},        {Op::ReadExact, 2, EIO},
        {Op::WriteAll, 5, 0},   {Op::WriteAll, 1, EIO},   {Op::WriteAllVectored, 2, 0}, {Op::WriteAllVectored, 3, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.op) << " " << c.eintrs << " " << c.then);
        Pipe p;
        const bool reads = c.op == Op::ReadToEnd || c.op == Op::ReadExact;
        // The reading cases need their data queued and the write end closed beforehand, as
        // read_to_end stops only at end of file and there is no second thread to feed it.
        if (reads) {
            (void)p.writer->write(bytes("data"));
            p.writer.reset();
        }
        const Call call = reads ? Call::Read : c.op == Op::WriteAll ? Call::Write : Call::Writev;
        fault::Scope scope;
        // The injected failures are used up in the order they were queued: first the run of
        // EINTRs, then, if there is one, the single other error.
        fault::fail(call, EINTR, c.eintrs);
        if (c.then != 0) fault::fail(call, c.then);
        fault::record();

        io::SharedReader reader(*p.reader);
        // The reading cases have no write end left, so the read end stands in merely to give the
        // wrapper something to refer to; they never use the writer.
        io::SharedWriter writer(p.writer.has_value() ? *p.writer : *p.reader);
        Vec<u8> v;
        u8 buf[4];
        const io::IoSlice pieces[] = {io::IoSlice(bytes("da")), io::IoSlice(bytes("ta"))};
        // write_all_vectored takes a mutable slice of buffers, so it gets a copy of the const
        // list.
        io::IoSlice list[] = {pieces[0], pieces[1]};
        io::Result<Unit> r = Ok();
        switch (c.op) {
            case Op::ReadToEnd: {
                io::Result<usize> n = reader.read_to_end(v);
                // Drops the byte count and moves the error across, so that all four operations can
                // be checked through one result type.
                r = n.is_ok() ? io::Result<Unit>(Ok()) : io::Result<Unit>(Err(static_cast<io::Error&&>(n.error())));
                break;
            }
            case Op::ReadExact: r = reader.read_exact(Slice<u8>(buf)); break;
            case Op::WriteAll: r = writer.write_all(bytes("data")); break;
            case Op::WriteAllVectored: r = writer.write_all_vectored(Slice<io::IoSlice>(list)); break;
        }
        if (c.then != 0) {
            ASSERT_TRUE(r.is_err());
            EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(c.then)));
            EXPECT_EQ(fault::count_of(call), c.eintrs + 1);
            continue;
        }
        ASSERT_TRUE(r.is_ok());
        // One more call for the end of file that ends read_to_end.
        EXPECT_EQ(fault::count_of(call), c.eintrs + 1 + (c.op == Op::ReadToEnd ? 1 : 0));
        if (c.op == Op::ReadToEnd) {
            EXPECT_EQ(text(v), "data");
        }
        if (c.op == Op::ReadExact) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "data");
        }
        if (!reads) {
            u8 got[4];
            EXPECT_EQ(p.reader->read(Slice<u8>(got)).value(), 4u);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(got), 4), "data");
        }
    }
}

TEST(FileDescTest, WriteAllOfNothingMakesNoCall) {
    Pipe p;
    fault::Scope scope;
    fault::record();
    io::SharedWriter writer(*p.writer);
    EXPECT_TRUE(writer.write_all(Slice<const u8>()).is_ok());
    // The list has two entries but no bytes. A loop that looked only at the number of entries
    // would still make a call.
    io::IoSlice none[] = {io::IoSlice(), io::IoSlice()};
    EXPECT_TRUE(writer.write_all_vectored(Slice<io::IoSlice>(none)).is_ok());
    usize n = 0;
    (void)fault::records(n);
    EXPECT_EQ(n, 0u);
}

// Ignores SIGPIPE while it lives, so a write to a widowed pipe fails with EPIPE.
struct IgnoreSigpipe {
    // The signal setting belongs to the whole process, so the earlier handler is kept and put back
    // for the tests that follow. With the default action SIGPIPE would end the test program.
    IgnoreSigpipe() { previous = std::signal(SIGPIPE, SIG_IGN); }
    ~IgnoreSigpipe() { std::signal(SIGPIPE, previous); }
    void (*previous)(int);
};

TEST(FileDescTest, WriteFmtToAWidowedPipeIsBrokenPipe) {
    IgnoreSigpipe ignore;
    Pipe p;
    p.reader.reset();
    io::SharedWriter writer(*p.writer);
    io::Result<Unit> r = writer.write_fmt(fmt::format_args<"{} and {}">(1, 2));
    ASSERT_TRUE(r.is_err());
    // The error from the write must come through the formatting layer as it was, with both its
    // kind and its number.
    EXPECT_EQ(r.error().kind(), ErrorKind::BrokenPipe);
    EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(EPIPE)));
}

// A real signal interrupting a read blocked on an empty pipe.
std::atomic<int> SIGNALS{0};
// A lock-free atomic add is one of the few things a signal handler may do. Relaxed order is enough
// because only the count matters and no other data is published with it.
extern "C" void count_signal(int) { SIGNALS.fetch_add(1, std::memory_order_relaxed); }

// Installs the counting handler for SIGUSR1 without SA_RESTART, so the
// interrupted call fails with EINTR instead of being restarted by the kernel.
struct InterruptingHandler {
    InterruptingHandler() {
        struct sigaction sa = {};
        sa.sa_handler = count_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        EXPECT_EQ(::sigaction(SIGUSR1, &sa, &previous), 0);
    }
    ~InterruptingHandler() { ::sigaction(SIGUSR1, &previous, nullptr); }
    // The word struct is needed here, because sigaction is also the name of a function.
    struct sigaction previous;
};

// Waits, at most about 200 ms, until thread `tid` sleeps in the kernel.
bool wait_until_sleeping(pid_t tid) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    for (int i = 0; i < 400; ++i) {
        std::ifstream stat(path);
        std::string line;
        std::getline(stat, line);
        // The thread's name stands in parentheses and may itself contain spaces or a closing one,
        // so the search runs from the end. In "12 (a b) S 1" the state letter is two characters
        // after the last parenthesis.
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S') return true;
        ::usleep(500);
    }
    // The caller goes on after a timeout too, so a slow machine may miss an interruption but does
    // not hang the test.
    return false;
}

// Helper thread: writes `first`, then interrupts the reader's blocked read a
// few times, then writes `second` and closes the write end. Every wait is
// bounded, and the data always comes, so the reader never hangs.
void feed_with_interrupts(pthread_t reader, pid_t reader_tid, FileDesc writer, std::string first,
                          std::string second) {
    if (!first.empty()) (void)io::SharedWriter(writer).write_all(bytes(first));
    // One signal at a time: a second SIGUSR1 sent while the first is still pending would be merged
    // with it, and the final count would fall short of 3. After signal i the loop waits, for at
    // most about 100 ms, until the count exceeds i.
    for (int i = 0; i < 3; ++i) {
        wait_until_sleeping(reader_tid);
        ::pthread_kill(reader, SIGUSR1);
        for (int spin = 0; spin < 200 && SIGNALS.load() <= i; ++spin) ::usleep(500);
    }
    // Lets the reader block again before the rest of the data comes. The write end is a by-value
    // parameter, so it closes after this last write, which gives read_to_end its end of file.
    wait_until_sleeping(reader_tid);
    (void)io::SharedWriter(writer).write_all(bytes(second));
}

TEST(FileDescTest, SignalInterruptedReadsAreRetried) {
    // Installed before the helper thread starts, since the default action of SIGUSR1 would end the
    // process.
    InterruptingHandler handler;
    for (bool to_end : {false, true}) {
        SCOPED_TRACE(to_end ? "read_to_end" : "read_exact");
        SIGNALS.store(0);
        Pipe p;
        // The reader is this thread. It is passed in two forms: the pthread handle for sending the
        // signal, and the kernel's thread id for its entry under /proc.
        std::thread helper(feed_with_interrupts, ::pthread_self(), ::gettid(),
                           static_cast<FileDesc&&>(*p.writer), std::string("hel"), std::string("lo"));
        fault::Scope scope;
        fault::record();
        io::SharedReader reader(*p.reader);
        std::string got;
        bool ok = false;
        if (to_end) {
            Vec<u8> v;
            io::Result<usize> r = reader.read_to_end(v);
            ok = r.is_ok() && r.value() == 5;
            got = text(v);
        } else {
            u8 buf[5];
            ok = reader.read_exact(Slice<u8>(buf)).is_ok();
            got.assign(reinterpret_cast<char*>(buf), 5);
        }
        // Only Read calls are counted, so the helper's writes cannot affect the number.
        const usize reads = fault::count_of(Call::Read);
        // After the join every signal has been sent and the helper no longer touches the counter
        // or the pipe.
        helper.join();
        EXPECT_TRUE(ok);
        EXPECT_EQ(got, "hello");
        EXPECT_EQ(SIGNALS.load(), 3);
        // Without an interruption: "hel", "lo" (and the end of file for
        // read_to_end). Each signal that met the blocked read added a call.
        EXPECT_GE(reads, to_end ? 4u : 3u);
    }
}

}  // namespace
}  // namespace quon::sys::unix
