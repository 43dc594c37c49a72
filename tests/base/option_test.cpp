// `Option`: construction, access and the size of its trivial form.
#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

// Pins the size of Option as payload plus flag, padded to the payload's alignment (4 + 1 becomes 8
// for u32), and checks basic access to full and empty values.
static_assert(sizeof(Option<u8>) == 2 && sizeof(Option<u32>) == 8 && sizeof(Option<usize>) == 16);
static_assert(std::is_trivially_copyable_v<Option<usize>>);

TEST(Option, HoldsAValueOrNone) {
    Option<usize> some = Some(usize{5});
    Option<usize> none = None;
    EXPECT_TRUE(some.is_some());
    EXPECT_TRUE(none.is_none());
    EXPECT_EQ(some.unwrap(), 5u);
    // The fallback is used only because none is empty.
    EXPECT_EQ(none.unwrap_or(9), 9u);
    EXPECT_TRUE(some == Option<usize>(Some(usize{5})));
    EXPECT_FALSE(some == none);
    EXPECT_EQ(test::render<"{:?}">(some.map([](usize v) { return v * 2; })), "Some(10)");
}

}  // namespace
}  // namespace quon
