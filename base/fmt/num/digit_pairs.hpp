// The two ASCII decimal digits of every number 0 to 99, tens digit first:
// the pair for k starts at byte 2k. Every decimal writer uses it to emit two
// digits per lookup.
#pragma once

#include "base/core/types.hpp"

namespace quon::fmt::int_fmt {

// Internal linkage on purpose: each user addresses its own copy directly.
constexpr char DIGIT_PAIRS[201] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Stores the two digits of k (< 100) at `out`.
static inline void write_pair(char* out, u32 k) { mem::copy(out, DIGIT_PAIRS + 2 * k, 2); }

}  // namespace quon::fmt::int_fmt
