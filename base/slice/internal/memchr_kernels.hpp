// The AVX2 byte searches behind `memchr_raw` and `memrchr_raw`, for texts of
// at least 32 bytes. Same answers as the baseline searches; callable only
// when simd::use_avx2() holds.
#pragma once

#include "base/core/types.hpp"

namespace quon::slice::internal {

// Index of the first (last) byte of p[0..n) equal to x, or ~0 (NOT_FOUND); n >= 32.
usize memchr_avx2(u8 x, const u8* p, usize n);
usize memrchr_avx2(u8 x, const u8* p, usize n);

}  // namespace quon::slice::internal
