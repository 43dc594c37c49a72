// Runs a test suite once per vector-kernel level that this processor runs
// (base/simd/level.hpp): a suite whose fixture derives from
// `VectorLevelTest` and that is instantiated with
// QUON_INSTANTIATE_VECTOR_LEVELS(Suite) runs with the baseline kernels and,
// where the processor has AVX2, with the AVX2 kernels, each installed for the
// test and the previous choice put back afterwards.
//
// The same test sources build into the base-only program and into the
// library program (QUON_TEST_LIBRARY): there the processor is asked through
// the library's own feature detection, which refuses a level the processor
// cannot run, and the instances are named Library/... so that the two
// programs' tests keep distinct names.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/simd/level.hpp"
#if defined(QUON_TEST_LIBRARY)
#include "hosted/detect/vector_level.hpp"
#endif

namespace quon::test {

inline bool processor_runs(simd::Level level) {
    if (level == simd::Level::Sse2) return true;
#if defined(QUON_TEST_LIBRARY)
    return detect::best_vector_level() == simd::Level::Avx2;
#else
    return simd::HAS_AVX2_KERNELS && __builtin_cpu_supports("avx2");
#endif
}

inline std::vector<simd::Level> vector_levels() {
    std::vector<simd::Level> levels = {simd::Level::Sse2};
    if (processor_runs(simd::Level::Avx2)) levels.push_back(simd::Level::Avx2);
    return levels;
}

inline std::string vector_level_name(const testing::TestParamInfo<simd::Level>& info) {
    return info.param == simd::Level::Avx2 ? "Avx2" : "Sse2";
}

// Installs the level a test instance runs with.
inline void install_vector_level(simd::Level level) {
#if defined(QUON_TEST_LIBRARY)
    ASSERT_TRUE(detect::use_vector_level(level));
#else
    ASSERT_TRUE(processor_runs(level));
    (void)simd::set_level(level);
#endif
    ASSERT_EQ(simd::level(), level);
}

class VectorLevelTest : public testing::TestWithParam<simd::Level> {
protected:
    void SetUp() override {
        previous_ = simd::level();
        install_vector_level(GetParam());
    }
    void TearDown() override { (void)simd::set_level(previous_); }

private:
    simd::Level previous_ = simd::Level::Sse2;
};

}  // namespace quon::test

#if defined(QUON_TEST_LIBRARY)
#define QUON_VECTOR_LEVELS_PREFIX Library
#else
#define QUON_VECTOR_LEVELS_PREFIX Levels
#endif
#define QUON_INSTANTIATE_VECTOR_LEVELS_WITH(prefix, suite) \
    INSTANTIATE_TEST_SUITE_P(prefix, suite, testing::ValuesIn(quon::test::vector_levels()), quon::test::vector_level_name)
#define QUON_INSTANTIATE_VECTOR_LEVELS(suite) QUON_INSTANTIATE_VECTOR_LEVELS_WITH(QUON_VECTOR_LEVELS_PREFIX, suite)
