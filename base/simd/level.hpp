// Which vector kernels the byte searches, the UTF-8 block check and the
// substring filter run: the baseline ones (SSE2 on x86-64, 64-bit words
// elsewhere), always present and the reference for the others, or the AVX2
// ones, which only an x86-64 processor with AVX2 and its register state
// enabled by the operating system may execute.
//
// How the choice reaches this layer: one process-wide word, read at each
// call that is long enough to gain from the wider kernel. It starts at
// `Sse2` (constant-initialised, so any code that runs before the choice is
// made, or a program of this layer alone, gets the baseline), and the hosted
// layer writes it once at load, from its processor-feature detection.
// Why a word rather than a table of function pointers filled in the same
// way: the short-input paths and the baseline kernel stay inline at the
// caller and the choice is one predictable branch followed by a direct call,
// where a table would cost an indirect call on every search, short ones
// included; and this layer needs no detection of its own.
//
// The word is written with relaxed atomic stores, so a change seen late by
// another thread only means one more call on the other kernel: both give
// the same answers.
#pragma once

#include "base/core/types.hpp"

namespace quon::simd {

enum class Level : u8 {
    Sse2 = 0,  // the baseline kernels
    Avx2 = 1,  // 256-bit kernels, x86-64 only
};

// Whether this build holds the AVX2 kernels at all (x86-64 builds do).
#if defined(__x86_64__)
inline constexpr bool HAS_AVX2_KERNELS = true;
#else
inline constexpr bool HAS_AVX2_KERNELS = false;
#endif

namespace detail {
extern constinit u8 LEVEL;
}  // namespace detail

// The kernels in use.
[[nodiscard]] inline Level level() { return static_cast<Level>(__atomic_load_n(&detail::LEVEL, __ATOMIC_RELAXED)); }

// Whether the AVX2 kernels are in use: false in builds without them, so the
// calls they guard compile away.
[[nodiscard]] inline bool use_avx2() { return HAS_AVX2_KERNELS && level() == Level::Avx2; }

// Makes `level` the kernels in use. The caller vouches that the processor
// executes the instructions of `level` (the hosted layer's feature
// detection, or a test that has checked); a level this build has no kernels
// for leaves the baseline in use. Returns the level that was in use before.
Level set_level(Level level);

}  // namespace quon::simd
