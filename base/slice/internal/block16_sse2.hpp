// `Block16` on SSE2: one 128-bit register, compared with `pcmpeqb` and folded
// into a mask with `pmovmskb`, through the compiler's vector extensions.
#pragma once

#include "base/core/types.hpp"

namespace quon::slice::internal {

class Block16 {
    typedef u8 Vec __attribute__((vector_size(16)));
    typedef u8 UnalignedVec __attribute__((vector_size(16), aligned(1)));
    typedef char CharVec __attribute__((vector_size(16)));

public:
    // Loads p[0..16); p needs no particular alignment.
    static Block16 load(const u8* p) { return Block16(*reinterpret_cast<const UnalignedVec*>(p)); }
    // Loads p[0..16) from a 16-byte-aligned address.
    static Block16 load_aligned(const u8* p) { return Block16(*reinterpret_cast<const Vec*>(p)); }
    // Every byte set to `x`.
    static Block16 splat(u8 x) {
        // One multiply and one shuffle of 32-bit lanes; a byte broadcast would
        // take a chain of unpacks without SSSE3.
        typedef u32 Lanes __attribute__((vector_size(16)));
        return Block16(reinterpret_cast<Vec>(Lanes{} + 0x01010101u * x));
    }

    // Bit i set when byte i equals the same byte of `other`.
    u32 eq_mask(Block16 other) const {
        return static_cast<u32>(__builtin_ia32_pmovmskb128(reinterpret_cast<CharVec>(v_ == other.v_)));
    }
    // Byte-wise equality as a block (0xFF where equal), to combine several
    // comparisons before one mask extraction.
    Block16 eq(Block16 other) const { return Block16(reinterpret_cast<Vec>(v_ == other.v_)); }
    Block16 operator|(Block16 other) const { return Block16(v_ | other.v_); }
    Block16 operator&(Block16 other) const { return Block16(v_ & other.v_); }
    // Bit i set when byte i, read as a signed value, is at most `max`
    // (0 <= max < 0x80): the bytes 0..max and 0x80..0xFF.
    u32 signed_at_most_mask(u8 max) const {
        typedef signed char SignedVec __attribute__((vector_size(16)));
        const SignedVec le = reinterpret_cast<SignedVec>(v_) <= static_cast<signed char>(max);
        return static_cast<u32>(__builtin_ia32_pmovmskb128(reinterpret_cast<CharVec>(le)));
    }
    // Bit i set when byte i has its top bit set.
    u32 top_bits() const { return static_cast<u32>(__builtin_ia32_pmovmskb128(reinterpret_cast<CharVec>(v_))); }

private:
    explicit Block16(Vec v) : v_(v) {}
    Vec v_;
};

}  // namespace quon::slice::internal
