// The hosted byte searches agree with the freestanding ones.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/slice/memchr.hpp"
#include "hosted/sys/unix/memchr.hpp"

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

}  // namespace
}  // namespace quon
