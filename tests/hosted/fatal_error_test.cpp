// The last-resort outputs and the fatal ends: exact text on descriptor 2,
// then SIGABRT.
#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "hosted/process/abort.hpp"
#include "hosted/sys_common/util.hpp"

// Each death test runs its statement in a child process and matches the child's exit status
// together with what it wrote to descriptor 2. The regexes anchored with ^ and $ fail on missing
// or extra output. The two hooks declared here have C linkage and never return, so they can be run
// directly, without a real unwind.
extern "C" [[noreturn]] void __quon_drop_panic();
extern "C" [[noreturn]] void __quon_foreign_exception();

namespace quon {
namespace {

using testing::KilledBySignal;

TEST(FatalErrorDeathTest, FatalRuntimeErrorWritesReasonAndAborts) {
    EXPECT_EXIT(sys_common::util::abort(fmt::format_args<"stack overflow">()), KilledBySignal(SIGABRT),
                "^fatal runtime error: stack overflow\n$");
    EXPECT_EXIT(__quon_drop_panic(), KilledBySignal(SIGABRT), "^fatal runtime error: Quon panics must be rethrown\n$");
    EXPECT_EXIT(__quon_foreign_exception(), KilledBySignal(SIGABRT),
                "^fatal runtime error: Quon cannot catch foreign exceptions\n$");
    // A plain abort prints no reason: "^$" demands an empty descriptor 2.
    EXPECT_EXIT(process::abort(), KilledBySignal(SIGABRT), "^$");
}

TEST(FatalErrorDeathTest, DumbPrintWritesUnbufferedAndIgnoresAClosedDescriptor) {
    // The width 4 pads 7 to three spaces and the digit. _exit skips stdio flushing, so text left
    // in a stdio buffer would be lost and the match would fail.
    EXPECT_EXIT(
        {
            sys_common::util::dumb_print(fmt::format_args<"{}-{:>4}\n">(str("a"), 7));
            _exit(0);
        },
        testing::ExitedWithCode(0), "^a-   7\n$");
    EXPECT_EXIT(
        {
            close(2);
            sys_common::util::dumb_print(fmt::format_args<"lost">());
            _exit(3);
        },
        testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace quon

namespace quon {
namespace {

class NullSink final : public fmt::Write {
public:
    fmt::Result write_str(str) override { return fmt::ok(); }
};

TEST(CountMarkerDeathTest, RunningTheMarkerTraps) {
    const usize n = 3;
    NullSink out;
    fmt::Formatter f(out);
    // A count argument carries a number for as_usize to read back; formatting it must end in
    // SIGILL. The same value made through Display yields none below, so the two kinds stay
    // distinct.
    EXPECT_EXIT((void)fmt::ArgumentV1::from_usize(n).call(f), KilledBySignal(SIGILL), "");
    EXPECT_EQ(fmt::ArgumentV1::from_usize(n).as_usize().unwrap(), 3u);
    EXPECT_TRUE(fmt::ArgumentV1::make<fmt::Display>(n).as_usize().is_none());
}

}  // namespace
}  // namespace quon
