// `format`: rendering into a new `String`, with its capacity estimate.
#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "heap/fmt/format.hpp"
#include "heap/string/string.hpp"

namespace quon {
namespace {

// A formatting function that always fails.
struct Failing {};

}  // namespace

template <>
struct fmt::Impl<Failing, fmt::Display> {
    static fmt::Result fmt(const Failing&, Formatter&) { return fmt::err(); }
};

namespace {

TEST(Format, RendersIntoANewString) {
    const String s = format<"{} {:?} {:>5}|{:#x}">(str("a"), str("b"), 42, 255);
    EXPECT_EQ(s, str("a \"b\"    42|0xff"));
    const String name = String::from("name");
    EXPECT_EQ(format<"<{}>">(name), str("<name>"));
    EXPECT_EQ(format<"{:?}">(name), str("\"name\""));
    EXPECT_EQ(format<"{}">(U'\U0001F600'), str("\U0001F600"));
}

TEST(Format, CapacityEstimate) {
    // The estimate; `format` itself starts at no less than 32 bytes when
    // there are arguments, and the text is the same whatever it starts with.
    EXPECT_EQ(fmt::estimated_capacity(fmt::format_args<"{}abc">(1)), 0u);
    EXPECT_EQ(format<"{}abc">(1).capacity(), 32u);
    EXPECT_EQ(fmt::estimated_capacity(fmt::format_args<"1234567{}">(1)), 14u);
    EXPECT_EQ(format<"1234567{}">(1).capacity(), 32u);
    EXPECT_EQ(format<"{}">(str("0123456789abcdef0123456789abcdef0")).capacity(), 64u);
    EXPECT_EQ(fmt::estimated_capacity(fmt::format_args<"just text">()), 9u);
    EXPECT_EQ(format<"just text">().capacity(), 9u);
    EXPECT_EQ(fmt::estimated_capacity(fmt::format_args<"{}0123456789abcdef">(1)), 32u);
    EXPECT_EQ(format<"">().capacity(), 0u);
}

TEST(FormatDeathTest, AFailingFormatterPanics) {
    EXPECT_DEATH((void)format<"x{}">(Failing{}),
                 "panicked at 'a formatting trait implementation returned an error: Error'");
    static constexpr str no_pieces[] = {""};
    (void)no_pieces;
    const int one = 1;
    const fmt::ArgumentV1 args[] = {fmt::ArgumentV1::make<fmt::Display>(one)};
    EXPECT_DEATH((void)fmt::format(fmt::Arguments(Slice<const str>(), args)),
                 "panicked at 'index out of bounds: the len is 0 but the index is 0'");
}

}  // namespace
}  // namespace quon
