// The choice of vector kernels for the freestanding layer's byte searches,
// UTF-8 check and substring filter (base/simd/level.hpp), made from this
// module's feature detection.
//
// The library makes it once, when it is loaded: AVX2 when the processor
// has it and the operating system saves its register state, the baseline
// otherwise. Tests use `use_vector_level` to run both.
#pragma once

#include "base/simd/level.hpp"

namespace quon::detect {

// The widest kernels this processor runs.
[[nodiscard]] simd::Level best_vector_level();

// Makes `level` the kernels in use if this processor runs them; returns
// whether it did (false leaves the choice as it was).
[[nodiscard]] bool use_vector_level(simd::Level level);

}  // namespace quon::detect
