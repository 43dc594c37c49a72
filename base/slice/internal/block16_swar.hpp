// `Block16` without vector registers: two 64-bit words. A byte equal to x
// becomes a zero byte after XOR with x repeated; the exact per-byte zero test
// ~(((v & 0x7F..) + 0x7F..) | v | 0x7F..) flags each zero byte in its top bit
// without the borrow of the cheaper (v - 0x01..) & ~v form, so the mask is
// right for every byte, not just the lowest.
#pragma once

#include "base/core/types.hpp"

namespace quon::slice::internal {

class Block16 {
    static constexpr u64 LOW7 = 0x7F7F7F7F7F7F7F7FULL;

public:
    static Block16 load(const u8* p) {
        u64 a, b;
        mem::copy(&a, p, 8);
        mem::copy(&b, p + 8, 8);
        return Block16(little_endian(a), little_endian(b));
    }
    static Block16 load_aligned(const u8* p) { return load(p); }
    static Block16 splat(u8 x) {
        u64 w = 0x0101010101010101ULL * x;
        return Block16(w, w);
    }

    u32 eq_mask(Block16 other) const { return eq(other).top_bits(); }
    Block16 eq(Block16 other) const { return Block16(zero_bytes(lo_ ^ other.lo_), zero_bytes(hi_ ^ other.hi_)); }
    Block16 operator|(Block16 other) const { return Block16(lo_ | other.lo_, hi_ | other.hi_); }
    Block16 operator&(Block16 other) const { return Block16(lo_ & other.lo_, hi_ & other.hi_); }
    u32 top_bits() const { return gather(lo_) | (gather(hi_) << 8); }
    // Bit i set when byte i, read as a signed value, is at most `max`
    // (0 <= max < 0x80): a byte below 0x80 plus 0x7F - max carries into its
    // top bit exactly when it exceeds max, and never into the next byte.
    u32 signed_at_most_mask(u8 max) const {
        const u64 add = 0x0101010101010101ULL * static_cast<u8>(0x7F - max);
        auto flags = [add](u64 w) { return (~((w & LOW7) + add) | w) & ~LOW7; };
        return gather(flags(lo_)) | (gather(flags(hi_)) << 8);
    }

private:
    Block16(u64 lo, u64 hi) : lo_(lo), hi_(hi) {}

    static u64 little_endian(u64 w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        return __builtin_bswap64(w);
#else
        return w;
#endif
    }
    // 0xFF in every byte that was zero, 0x00 elsewhere.
    static u64 zero_bytes(u64 v) {
        u64 top = ~(((v & LOW7) + LOW7) | v | LOW7);
        return (top >> 7) * 0xFF;
    }
    // The top bit of each byte, packed into 8 bits (byte 0 -> bit 0).
    static u32 gather(u64 w) {
        u64 bits = (w >> 7) & 0x0101010101010101ULL;
        return static_cast<u32>((bits * 0x0102040810204080ULL) >> 56);
    }

    u64 lo_;
    u64 hi_;
};

}  // namespace quon::slice::internal
