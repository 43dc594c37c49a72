// Decimal digits as ASCII text built in a register: the shared core of the
// integer and float digit writers.
#pragma once

#include "base/core/types.hpp"

namespace quon::num {

// 10^0 ... 10^19.
inline constexpr u64 POW10_U64[20] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull};

// Number of decimal digits of n (1 for zero), without a branch:
// floor(log10(2) * bits) is the count or one less.
inline u32 decimal_len(u64 n) {
    const u64 m = n | 1;  // zero has the one digit of 1
    const u32 bits = 64 - static_cast<u32>(__builtin_clzll(m));
    const u32 t = (bits * 1233) >> 12;
    return t + static_cast<u32>(m >= POW10_U64[t]);
}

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
