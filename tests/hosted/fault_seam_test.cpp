// The fault-injection seam: injected failures, caps and call records reach
// the wrappers, stay on the arming thread, and drive cvt_r's retry.
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hosted/sys/unix/calls/io.hpp"
#include "hosted/sys/unix/cvt.hpp"
#include "hosted/sys/unix/fault_control.hpp"

namespace quon::sys::unix {
namespace {

using fault::Call;

// Owns both ends of a pipe: fds[0] reads, fds[1] writes. It calls the system directly rather than
// the wrappers, so opening and closing it adds nothing to the recorded calls. A copy would close
// the same descriptors twice.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int fds[2];
};

TEST(FaultSeamTest, FailsTheChosenCallsWithoutReachingTheSystem) {
    fault::Scope scope;
    Pipe p;
    fault::fail(Call::Write, EIO, 2, 1);  // the 2nd and 3rd writes fail
    fault::record();
    EXPECT_EQ(unix::write(p.fds[1], "a", 1), 1);
    // Cleared so that the EIO below can only have been set by the failing write.
    errno = 0;
    EXPECT_EQ(unix::write(p.fds[1], "b", 1), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(unix::write(p.fds[1], "c", 1), -1);
    EXPECT_EQ(unix::write(p.fds[1], "d", 1), 1);
    char got[4] = {};
    // The direct ::read bypasses the wrapper, which is why the Read count stays 0. Getting "ad"
    // shows that "b" and "c" never reached the pipe, though the record counts all four attempts.
    EXPECT_EQ(::read(p.fds[0], got, sizeof got), 2);
    EXPECT_EQ(std::string(got, 2), "ad");
    EXPECT_EQ(fault::count_of(Call::Write), 4u);
    EXPECT_EQ(fault::count_of(Call::Read), 0u);
}

TEST(FaultSeamTest, CapShortensTransfersAndRecordsKeepTheAskedLength) {
    fault::Scope scope;
    Pipe p;
    // Asking for 6 bytes with a cap of 3 moves 3, while the record keeps 6. That lets a test tell
    // a short transfer from a short request.
    fault::cap(Call::Write, 3);
    fault::record();
    EXPECT_EQ(unix::write(p.fds[1], "abcdef", 6), 3);
    usize n = 0;
    const fault::Record* r = fault::records(n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(r[0].call, Call::Write);
    EXPECT_EQ(r[0].amount, 6u);
}

TEST(FaultSeamTest, RecordsCommandsAsDetail) {
    fault::Scope scope;
    Pipe p;
    fault::record();
    EXPECT_GE(unix::fcntl(p.fds[0], F_GETFL), 0);
    usize n = 0;
    const fault::Record* r = fault::records(n);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(r[0].call, Call::Fcntl);
    EXPECT_EQ(r[0].detail, static_cast<u64>(F_GETFL));
}

TEST(FaultSeamTest, OtherThreadsAreUnaffected) {
    fault::Scope scope;
    Pipe p;
    fault::fail(Call::Write, EIO, 100);
    isize other = 0;
    // The join comes before other is read, so there is no race on it. The 100 armed failures
    // belong to the parent thread, so this write succeeds.
    std::thread([&] { other = unix::write(p.fds[1], "x", 1); }).join();
    EXPECT_EQ(other, 1);
    EXPECT_EQ(unix::write(p.fds[1], "x", 1), -1);
    // At most a few of the 100 failures are used by now; reset drops the rest, and the next write
    // goes through.
    fault::reset();
    EXPECT_EQ(unix::write(p.fds[1], "x", 1), 1);
}

TEST(CvtTest, RetriesInterruptedUntilAnotherOutcome) {
    struct Case {
        int eintr_run;
        int then;  // 0: success
    };
    // Case{3, EIO} makes four writes: three interrupted, then one whose EIO is returned. Case{0,
    // EBADF} stops after one, as errors other than EINTR are not retried.
    for (Case c : {Case{1, 0}, Case{5, 0}, Case{3, EIO}, Case{0, EBADF}}) {
        fault::Scope scope;
        Pipe p;
        fault::fail(Call::Write, EINTR, static_cast<u32>(c.eintr_run));
        // Queued behind the EINTR run, so it strikes once the interruptions are used up. Were it
        // served first, the count would be 1 instead of eintr_run + 1.
        if (c.then != 0) fault::fail(Call::Write, c.then);
        fault::record();
        io::Result<isize> r = cvt_r([&] { return unix::write(p.fds[1], "z", 1); });
        EXPECT_EQ(fault::count_of(Call::Write), static_cast<usize>(c.eintr_run + 1));
        if (c.then == 0) {
            ASSERT_TRUE(r.is_ok());
            EXPECT_EQ(r.value(), 1);
        } else {
            ASSERT_TRUE(r.is_err());
            EXPECT_EQ(r.error().raw_os_error(), Option<i32>(Some(c.then)));
        }
    }
}

TEST(CvtTest, CheckPassesValuesAndTurnsMinusOneIntoTheThreadsError) {
    EXPECT_TRUE(is_minus_one(i8{-1}));
    EXPECT_TRUE(is_minus_one(i64{-1}));
    EXPECT_FALSE(is_minus_one(i32{-2}));
    EXPECT_EQ(cvt_check(i32{7}).value(), 7);
    // The value -1 says only that a call failed; the reason is taken from errno, so it must be set
    // before cvt_check runs.
    errno = ENOENT;
    io::Result<i16> r = cvt_check(i16{-1});
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error().kind(), io::ErrorKind::NotFound);
}

}  // namespace
}  // namespace quon::sys::unix
