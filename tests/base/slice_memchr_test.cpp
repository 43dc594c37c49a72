// memchr / memrchr against plain loops, for every short length, alignment and
// position of the byte. Each text sits at the very end of its own allocation
// (AddressSanitizer sees any read past it) and the bytes in front of it hold
// the byte sought, so a read before the start changes the answer.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <random>
#include <vector>

#include "base/slice/memchr.hpp"
#include "support/vector_levels.hpp"

namespace quon::slice {
namespace {

// Every suite runs under each vector-kernel level.
class MemchrTest : public test::VectorLevelTest {};
QUON_INSTANTIATE_VECTOR_LEVELS(MemchrTest);

Option<usize> at(usize i) { return Some(i); }

Option<usize> naive_first(u8 x, const u8* p, usize n) {
    for (usize i = 0; i < n; ++i)
        if (p[i] == x) return Some(i);
    return None;
}
Option<usize> naive_last(u8 x, const u8* p, usize n) {
    for (usize i = n; i > 0; --i)
        if (p[i - 1] == x) return Some(i - 1);
    return None;
}

// Blocks on a 64-byte boundary, so that a text can start at any offset of a
// 16- or 32-byte block.
struct AlignedDelete {
    void operator()(u8* p) const { ::operator delete[](p, std::align_val_t{64}); }
};
struct Text {
    std::unique_ptr<u8[], AlignedDelete> block;
    u8* p;
};
// `n` bytes at `align` bytes past a 64-byte boundary, ending the allocation.
Text place(usize n, usize align, u8 before) {
    u8* raw = static_cast<u8*>(::operator new[](align + n, std::align_val_t{64}));
    Text t{std::unique_ptr<u8[], AlignedDelete>(raw), raw + align};
    for (usize i = 0; i < align; ++i) raw[i] = before;
    return t;
}

// Every length up to 64 and the lengths around the 128-byte steps, at every
// offset from a 32-byte boundary, with the byte at every position.
TEST_P(MemchrTest, EveryLengthAlignmentAndPosition) {
    const u8 x = 0x5A;
    std::vector<usize> lengths;
    for (usize n = 0; n <= 64; ++n) lengths.push_back(n);
    for (usize n : {95, 96, 97, 127, 128, 129, 159, 160, 161, 191, 192, 193, 255, 256, 257, 300}) lengths.push_back(n);
    for (usize n : lengths) {
        for (usize align = 0; align < 32; ++align) {
            Text t = place(n, align, x);
            // Filler bytes that differ from x only in one bit or by borrow-prone values.
            for (usize i = 0; i < n; ++i) t.p[i] = static_cast<u8>(i % 3 == 0 ? x ^ 1 : (i % 3 == 1 ? 0x01 : 0x80));
            Slice<const u8> s(t.p, n);
            ASSERT_TRUE(memchr(x, s).is_none()) << n << " " << align;
            ASSERT_TRUE(memrchr(x, s).is_none()) << n << " " << align;
            for (usize pos = 0; pos < n; ++pos) {
                u8 saved = t.p[pos];
                t.p[pos] = x;
                ASSERT_EQ(memchr(x, s), at(pos)) << n << " " << align;
                ASSERT_EQ(memrchr(x, s), at(pos)) << n << " " << align;
                t.p[pos] = saved;
            }
        }
    }
}

TEST_P(MemchrTest, RandomTextsAgainstPlainLoops) {
    std::mt19937_64 rng(7);
    for (int round = 0; round < 20000; ++round) {
        usize n = rng() % (round % 8 == 0 ? 2000 : 300);
        usize align = rng() % 64;
        Text t = place(n, align, 0);
        // A small alphabet makes several hits per text common.
        u8 alphabet = static_cast<u8>(2 + rng() % 60);
        for (usize i = 0; i < n; ++i) t.p[i] = static_cast<u8>(rng() % alphabet);
        u8 x = static_cast<u8>(rng() % (alphabet + 1));
        Slice<const u8> s(t.p, n);
        ASSERT_EQ(memchr(x, s), naive_first(x, t.p, n));
        ASSERT_EQ(memrchr(x, s), naive_last(x, t.p, n));
    }
}

TEST_P(MemchrTest, HighBytesAndZero) {
    // Bytes with the top bit set and the zero byte are where word tricks slip.
    for (int x = 0; x < 256; ++x) {
        u8 buf[40];
        for (usize i = 0; i < sizeof buf; ++i) buf[i] = static_cast<u8>(x + 1);
        buf[21] = static_cast<u8>(x);
        buf[33] = static_cast<u8>(x);
        Slice<const u8> s(buf, sizeof buf);
        EXPECT_EQ(memchr(static_cast<u8>(x), s), at(21));
        EXPECT_EQ(memrchr(static_cast<u8>(x), s), at(33));
    }
}

}  // namespace
}  // namespace quon::slice
