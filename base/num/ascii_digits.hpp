// Decimal digits as ASCII text built in a register: the shared core of the
// integer and float digit writers.
#pragma once

#include "base/core/types.hpp"

namespace quon::num {

// The eight ASCII digits of x < 10^8 with leading zeros, the most
// significant in the lowest byte (the order they have in memory). All in
// one register, without a table: the two halves of four digits go into
// 32-bit lanes, each lane is split into its hundreds and the rest (16-bit
// lanes), and each of those into tens and units (bytes), every division by
// a multiply and shift that is exact in the range of its lane (y / 100 as
// y * 5243 >> 19 for y < 10^4, z / 10 as z * 103 >> 10 for z < 100); no
// lane's product reaches the next lane, and what a shift brings down from
// a higher lane is masked away.
inline u64 eight_digits(u32 x) {
    const u32 high = x / 10000, low = x - high * 10000;
    u64 v = u64{high} | u64{low} << 32;
    const u64 hundreds = ((v * 5243) >> 19) & 0x0000'007F'0000'007Full;
    v = hundreds | (v - hundreds * 100) << 16;
    const u64 tens = ((v * 103) >> 10) & 0x000F'000F'000F'000Full;
    v = tens | (v - tens * 10) << 8;
    return v + 0x3030'3030'3030'3030ull;
}

}  // namespace quon::num
