// The library's choice of vector kernels: made at load from its own feature
// detection, and never a level the processor cannot run.
#include <gtest/gtest.h>

#include "base/simd/level.hpp"
#include "hosted/detect/cache.hpp"
#include "hosted/detect/vector_level.hpp"

namespace quon::detect {
namespace {

TEST(VectorLevel, ChosenAtLoadFromFeatureDetection) {
    const simd::Level best = best_vector_level();
    EXPECT_EQ(best == simd::Level::Avx2, simd::HAS_AVX2_KERNELS && test(Feature::avx2));
    // Tests that install a level put back the one they found, so between
    // tests the load-time choice is in use.
    EXPECT_EQ(simd::level(), best);
}

TEST(VectorLevel, OnlyLevelsTheProcessorRunsAreInstalled) {
    const simd::Level before = simd::level();
    EXPECT_TRUE(use_vector_level(simd::Level::Sse2));
    EXPECT_EQ(simd::level(), simd::Level::Sse2);
    const bool avx2 = test(Feature::avx2);
    EXPECT_EQ(use_vector_level(simd::Level::Avx2), avx2);
    EXPECT_EQ(simd::level(), avx2 ? simd::Level::Avx2 : simd::Level::Sse2);
    (void)simd::set_level(before);
}

}  // namespace
}  // namespace quon::detect
