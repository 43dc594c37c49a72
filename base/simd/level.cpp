/*
 * Holds the process-wide kernel choice and swaps it atomically, falling back to `Sse2` when the
 * AVX2 kernels are not built.
 */
#include "base/simd/level.hpp"

namespace quon::simd {

namespace detail {
constinit u8 LEVEL = static_cast<u8>(Level::Sse2);
}  // namespace detail

Level set_level(Level wanted) {
    const Level installed = wanted == Level::Avx2 && !HAS_AVX2_KERNELS ? Level::Sse2 : wanted;
    return static_cast<Level>(__atomic_exchange_n(&detail::LEVEL, static_cast<u8>(installed), __ATOMIC_RELAXED));
}

}  // namespace quon::simd
