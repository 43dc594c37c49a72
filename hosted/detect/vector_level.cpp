#include "hosted/detect/vector_level.hpp"

#include "hosted/detect/cache.hpp"

namespace quon::detect {
namespace {

bool runs(simd::Level level) {
    switch (level) {
        case simd::Level::Sse2:
            return true;
        case simd::Level::Avx2:
            return simd::HAS_AVX2_KERNELS && test(Feature::avx2);
    }
    return false;
}

// At load, before the program's own code: searches made earlier (by other
// constructors) run the baseline kernels, which give the same answers.
[[gnu::constructor]] void choose_vector_level_at_load() { (void)simd::set_level(best_vector_level()); }

}  // namespace

simd::Level best_vector_level() { return runs(simd::Level::Avx2) ? simd::Level::Avx2 : simd::Level::Sse2; }

bool use_vector_level(simd::Level level) {
    if (!runs(level)) return false;
    (void)simd::set_level(level);
    return true;
}

}  // namespace quon::detect
