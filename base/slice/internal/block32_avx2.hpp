// `Block32`: a 32-byte block in one AVX2 register, with the questions the
// byte searches and the substring filter ask of it (as `Block16` does for
// 16 bytes). x86-64 only.
//
// Every member carries the AVX2 target attribute, and so must every function
// that holds a `Block32`: the library is built for the baseline instruction
// set, and only code reached after the processor has been found to run AVX2
// (simd::use_avx2()) may execute these instructions.
#pragma once

#include "base/core/types.hpp"

#define QUON_AVX2 __attribute__((target("avx2")))

namespace quon::slice::internal {

class Block32 {
    typedef u8 Vec __attribute__((vector_size(32)));
    typedef u8 UnalignedVec __attribute__((vector_size(32), aligned(1)));
    typedef char CharVec __attribute__((vector_size(32)));

public:
    // Loads p[0..32); p needs no particular alignment.
    QUON_AVX2 static Block32 load(const u8* p) { return Block32(*reinterpret_cast<const UnalignedVec*>(p)); }
    // Loads p[0..32) from a 32-byte-aligned address.
    QUON_AVX2 static Block32 load_aligned(const u8* p) { return Block32(*reinterpret_cast<const Vec*>(p)); }
    // Every byte set to `x`.
    QUON_AVX2 static Block32 splat(u8 x) { return Block32(Vec{} + x); }

    // Byte-wise equality (0xFF where equal).
    QUON_AVX2 Block32 eq(Block32 other) const { return Block32(reinterpret_cast<Vec>(v_ == other.v_)); }
    QUON_AVX2 Block32 operator|(Block32 other) const { return Block32(v_ | other.v_); }
    QUON_AVX2 Block32 operator&(Block32 other) const { return Block32(v_ & other.v_); }
    // Bit i set when byte i has its top bit set.
    QUON_AVX2 u32 top_bits() const {
        return static_cast<u32>(__builtin_ia32_pmovmskb256(reinterpret_cast<CharVec>(v_)));
    }
    // Bit i set when byte i equals the same byte of `other`.
    QUON_AVX2 u32 eq_mask(Block32 other) const { return eq(other).top_bits(); }

private:
    QUON_AVX2 explicit Block32(Vec v) : v_(v) {}
    Vec v_;
};

}  // namespace quon::slice::internal
