/*
 * Builds big integers from decimal digits and reduces them to machine words or extended floats.
 * For the latter, get_bits takes the top 64 bits and compare_with_half_ulp judges the bits cut
 * off, which decides the rounding.
 */
#include "base/num/dec2flt/num.hpp"

#include "base/panicking/assert.hpp"

namespace quon::num::dec2flt {

Big32x40 digits_to_big(Slice<const u8> integral, Slice<const u8> fractional) {
    Big32x40 f = Big32x40::from_small(0);
    // Each digit shifts the earlier ones up one place, so "12" and "5" give 125; two empty pieces
    // give zero.
    for (const u8& c : integral) f.mul_small(10).add_small(static_cast<u32>(c - '0'));
    for (const u8& c : fractional) f.mul_small(10).add_small(static_cast<u32>(c - '0'));
    return f;
}

u64 to_u64(const Big32x40& x) {
    QUON_ASSERT(x.bit_length() < 64);
    return static_cast<u64>(x.base[0]) | (static_cast<u64>(x.base[1]) << 32);
}

u64 get_bits(const Big32x40& x, usize start, usize end) {
    QUON_ASSERT(end - start <= 64);
    u64 result = 0;
    for (usize i = end; i-- > start;) result = (result << 1) | (x.get_bit(i) ? 1 : 0);
    return result;
}

Ordering compare_with_half_ulp(const Big32x40& x, usize p) {
    // Nothing lies below position 0, and p - 1 would wrap.
    if (p == 0) return Ordering::Less;
    const usize half_bit = p - 1;
    if (!x.get_bit(half_bit)) return Ordering::Less;
    // Any set bit below the half bit makes it more than half.
    const usize whole = half_bit / 32;
    for (usize i = 0; i < whole; ++i)
        if (x.base[i] != 0) return Ordering::Greater;
    // With p = 34 the half bit is bit 1 of word 1, so the mask keeps just bit 0 there.
    const u32 below = x.base[whole] & ((u32{1} << (half_bit % 32)) - 1);
    return below != 0 ? Ordering::Greater : Ordering::Equal;
}

Fp big_to_fp(const Big32x40& x) {
    const usize end = x.bit_length();
    if (end == 0) [[unlikely]]
        panicking::panic("big_to_fp: unexpectedly, input is zero");
    // A 70-bit x gives start = 6; up to 64 bits nothing is cut off and the result is exact.
    const usize start = end < 64 ? 0 : end - 64;
    const u64 leading = get_bits(x, start, end);
    // The bits below start: less than half, or exactly half with leading
    // even, round down; more than half, or half with leading odd, round up.
    const i16 e = static_cast<i16>(start);
    const Fp rounded_down = Fp{leading, e}.normalize();
    switch (compare_with_half_ulp(x, start)) {
        case Ordering::Less:
            return rounded_down;
        case Ordering::Equal:
            if ((leading & 1) == 0) return rounded_down;
            break;
        case Ordering::Greater:
            break;
    }
    // Adding one to 64 set bits would wrap to zero, so 2^64 * 2^e is written as 2^63 * 2^(e + 1).
    if (leading == ~u64{0}) return Fp{u64{1} << 63, static_cast<i16>(e + 1)};
    return Fp{leading + 1, e}.normalize();
}

}  // namespace quon::num::dec2flt
