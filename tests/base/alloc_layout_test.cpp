// `Layout` construction and the texts of the allocation error values.
#include <gtest/gtest.h>

#include "base/alloc/layout.hpp"
#include "base/fmt/fmt.hpp"
#include "support/string_sink.hpp"

namespace quon::alloc {
namespace {

using test::render;

// The alignment must be a power of two, and the size rounded up to it must still fit in usize. The
// size itself need not be a multiple: 3 with alignment 4096 is accepted.
TEST(Layout, FromSizeAlignAcceptsPowersOfTwoWhoseRoundedSizeFits) {
    struct Case {
        usize size, align;
        bool ok;
    };
    const usize max = ~usize{0};
    // With a 64-bit usize, max - 7 is already a multiple of 8 and fits, while max - 6 would round
    // up to 2^64. Likewise 2 rounds up to 2^63, but 2^63 + 1 would need 2^64.
    const Case cases[] = {
        {0, 1, true},           {8, 8, true},        {3, 4096, true},    {max, 1, true},
        {max - 7, 8, true},     {max - 6, 8, false}, {1, 0, false},      {1, 3, false},
        {1, 24, false},         {1, usize{1} << 63, true}, {2, usize{1} << 63, true}, {(usize{1} << 63) + 1, usize{1} << 63, false},
    };
    for (const Case& c : cases) {
        Result<Layout, LayoutError> r = Layout::from_size_align(c.size, c.align);
        EXPECT_EQ(r.is_ok(), c.ok) << c.size << " " << c.align;
        if (r.is_ok()) {
            // The size is kept as given, not as rounded.
            EXPECT_EQ(r.value().size(), c.size);
            EXPECT_EQ(r.value().align(), c.align);
        }
    }
}

TEST(Layout, ArrayChecksTheByteSize) {
    struct Big {
        alignas(16) u8 bytes[48];
    };
    EXPECT_EQ(Layout::array<Big>(3).unwrap(), Layout::from_size_align_unchecked(144, 16));
    // This count is 2^61, and 2^61 elements of 8 bytes make 2^64, one more than usize holds.
    EXPECT_TRUE(Layout::array<u64>(~usize{0} / 8 + 1).is_err());
    EXPECT_EQ(Layout::of<u32>(), Layout::from_size_align_unchecked(4, 4));
}

TEST(Layout, Texts) {
    const Layout layout = Layout::from_size_align_unchecked(24, 8);
    EXPECT_EQ(render<"{:?}">(layout), "Layout { size_: 24, align_: 8 }");
    EXPECT_EQ(render<"{:#?}">(layout), "Layout {\n    size_: 24,\n    align_: 8,\n}");
    EXPECT_EQ(render<"{}">(LayoutError{}), "invalid parameters to Layout::from_size_align");
    EXPECT_EQ(render<"{:?}">(LayoutError{}), "LayoutError { private: () }");
    EXPECT_EQ(render<"{}">(AllocError{}), "memory allocation failed");
    EXPECT_EQ(render<"{:?}">(AllocError{}), "AllocError");
}

}  // namespace
}  // namespace quon::alloc
