// The panic handler of the library: the message reaches descriptor 2 and the
// process aborts.
#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "base/option/option.hpp"
#include "base/panicking/assert.hpp"

namespace quon {
namespace {

TEST(PanicHandlerDeathTest, ReportsThreadMessageAndLocation) {
    EXPECT_DEATH(panicking::panic("boom"), "^thread 'main' panicked at 'boom', .*panic_handler_test.cpp:[0-9]+:[0-9]+\n$");
    EXPECT_DEATH(panicking::panic_bounds_check(5, 3),
                 "panicked at 'index out of bounds: the len is 3 but the index is 5'");
    EXPECT_DEATH((void)Option<int>().unwrap(), "panicked at 'called `Option::unwrap\\(\\)` on a `None` value'");
}

}  // namespace
}  // namespace quon
