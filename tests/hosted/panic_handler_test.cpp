// The panic handler of the library: with no frame to catch the panic, the
// hook's report reaches descriptor 2 and the failed raise aborts the process.
#include <gtest/gtest.h>

#include <csignal>

#include "base/fmt/fmt.hpp"
#include "base/option/option.hpp"
#include "base/panicking/assert.hpp"

namespace quon {
namespace {

using ::testing::KilledBySignal;

TEST(PanicHandlerDeathTest, ReportsThreadMessageAndLocationThenFailsToRaise) {
    EXPECT_EXIT(panicking::panic("boom"), KilledBySignal(SIGABRT),
                "^thread 'main' panicked at 'boom', .*panic_handler_test.cpp:[0-9]+:[0-9]+\n"
                "note: run with `QUON_BACKTRACE=1` environment variable to display a backtrace\n"
                "fatal runtime error: failed to initiate panic, error 5\n$");
    EXPECT_DEATH(panicking::panic_bounds_check(5, 3),
                 "panicked at 'index out of bounds: the len is 3 but the index is 5'");
    EXPECT_DEATH((void)Option<int>().unwrap(), "panicked at 'called `Option::unwrap\\(\\)` on a `None` value'");
}

}  // namespace
}  // namespace quon
