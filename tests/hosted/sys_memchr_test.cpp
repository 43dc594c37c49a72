// The hosted byte searches agree with the freestanding ones, and both with
// the C library's, under each vector-kernel level.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/slice/memchr.hpp"
#include "hosted/sys/unix/memchr.hpp"
#include "support/vector_levels.hpp"

namespace quon {
namespace {

TEST(SysMemchr, AgreesWithFreestandingSearch) {
    std::mt19937 rng(3);
    for (int round = 0; round < 2000; ++round) {
        std::vector<u8> v(rng() % 200);
        for (u8& b : v) b = static_cast<u8>(rng() % 8);
        Slice<const u8> s(v.data(), v.size());
        u8 x = static_cast<u8>(rng() % 9);
        EXPECT_EQ(sys::unix::memchr(x, s), slice::memchr(x, s));
        EXPECT_EQ(sys::unix::memrchr(x, s), slice::memrchr(x, s));
    }
    EXPECT_TRUE(sys::unix::memchr(0, Slice<const u8>()).is_none());
}

class MemchrAgainstCLibraryTest : public test::VectorLevelTest {};
QUON_INSTANTIATE_VECTOR_LEVELS(MemchrAgainstCLibraryTest);

Option<usize> from_pointer(const void* hit, const u8* base) {
    if (hit == nullptr) return None;
    return Some(static_cast<usize>(static_cast<const u8*>(hit) - base));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int RANDOM_TEXTS = 40'000;
#else
constexpr int RANDOM_TEXTS = 400'000;
#endif

// Random texts of up to 600 bytes at any offset from a 64-byte boundary
// (400,000; a tenth in the sanitized build), with small alphabets so that
// texts hold several hits or none.
TEST_P(MemchrAgainstCLibraryTest, RandomTexts) {
    std::mt19937_64 rng(400000);
    alignas(64) static u8 buffer[64 + 600];
    for (int round = 0; round < RANDOM_TEXTS; ++round) {
        const usize n = rng() % (round % 16 == 0 ? 601 : 130);
        const usize offset = rng() % 64;
        const u8 alphabet = static_cast<u8>(2 + rng() % 200);
        u8* p = buffer + offset;
        for (usize i = 0; i < n; ++i) p[i] = static_cast<u8>(rng() % alphabet);
        const u8 x = static_cast<u8>(rng() % (alphabet + 1));
        const Slice<const u8> s(p, n);
        ASSERT_EQ(slice::memchr(x, s), from_pointer(n ? std::memchr(p, x, n) : nullptr, p));
        ASSERT_EQ(slice::memrchr(x, s), from_pointer(n ? ::memrchr(p, x, n) : nullptr, p));
    }
}

}  // namespace
}  // namespace quon
