// The two processor instructions that feature detection reads: `cpuid` and
// `xgetbv`. x86-64 only; the feature-detection module is the sole user.
#pragma once

#include "base/core/types.hpp"

namespace quon::sys::unix {

struct CpuidResult {
    u32 eax;
    u32 ebx;
    u32 ecx;
    u32 edx;
};

// `cpuid` for `leaf` and `subleaf` (ECX).
inline CpuidResult cpuid(u32 leaf, u32 subleaf) {
    CpuidResult r;
    __asm__ volatile("cpuid" : "=a"(r.eax), "=b"(r.ebx), "=c"(r.ecx), "=d"(r.edx) : "a"(leaf), "c"(subleaf));
    return r;
}

// `xgetbv` of extended control register `xcr`. Only valid when `cpuid` leaf 1
// reports OSXSAVE (ECX bit 27); otherwise the instruction faults.
inline u64 xgetbv(u32 xcr) {
    u32 lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(xcr));
    return (static_cast<u64>(hi) << 32) | lo;
}

}  // namespace quon::sys::unix
