// Feature detection on x86-64: one pass over the `cpuid` leaves and the
// `xgetbv` register, folded into a feature word (bit n = Feature n).
//
// `detect_features_from` reads through a register source, so that the rules
// can be checked against any processor's answers; `detect_features` uses the
// processor it runs on.
#pragma once

#include <concepts>

#include "base/core/types.hpp"
#include "hosted/detect/feature.hpp"
#include "hosted/sys/unix/cpuid.hpp"

namespace quon::detect::arch {

using sys::unix::CpuidResult;

// Something answering `cpuid(leaf, subleaf)` and `xgetbv(xcr)`.
template <class S>
concept RegisterSource = requires(S& s, u32 n) {
    { s.cpuid(n, n) } -> std::same_as<CpuidResult>;
    { s.xgetbv(n) } -> std::same_as<u64>;
};

namespace bits {
constexpr bool has(u32 reg, u32 bit) { return ((reg >> bit) & 1) != 0; }
constexpr bool has64(u64 reg, u32 bit) { return ((reg >> bit) & 1) != 0; }
}  // namespace bits

template <RegisterSource S>
u64 detect_features_from(S& source) {
    using bits::has;
    u64 word = 0;
    auto set = [&word](Feature f, bool present) {
        if (present) word |= u64{1} << f.bit();
    };

    const CpuidResult leaf0 = source.cpuid(0, 0);
    const u32 max = leaf0.eax;
    if (max == 0) return 0;
    // The vendor text is EBX, EDX, ECX, four bytes each, low byte first.
    char vendor[12];
    const u32 vendor_words[3] = {leaf0.ebx, leaf0.edx, leaf0.ecx};
    for (usize w = 0; w < 3; ++w)
        for (usize b = 0; b < 4; ++b) vendor[w * 4 + b] = static_cast<char>(vendor_words[w] >> (8 * b));

    const CpuidResult leaf1 = source.cpuid(1, 0);
    const u32 ecx1 = leaf1.ecx;
    const u32 edx1 = leaf1.edx;
    u32 ebx7 = 0, ecx7 = 0, edx7 = 0, eax7_1 = 0;
    if (max >= 7) {
        const CpuidResult leaf7 = source.cpuid(7, 0);
        ebx7 = leaf7.ebx;
        ecx7 = leaf7.ecx;
        edx7 = leaf7.edx;
        // Sub-leaf 1 exists when sub-leaf 0 reports it (EAX = highest sub-leaf).
        if (leaf7.eax >= 1) eax7_1 = source.cpuid(7, 1).eax;
    }
    u32 ecx_ext = 0;
    const CpuidResult ext0 = source.cpuid(0x80000000u, 0);
    if (ext0.eax != 0) ecx_ext = source.cpuid(0x80000001u, 0).ecx;

    set(Feature::aes, has(ecx1, 25));
    set(Feature::pclmulqdq, has(ecx1, 1));
    set(Feature::rdrand, has(ecx1, 30));
    set(Feature::rdseed, has(ebx7, 18));
    set(Feature::tsc, has(edx1, 4));
    set(Feature::mmx, has(edx1, 23));
    set(Feature::sse, has(edx1, 25));
    set(Feature::sse2, has(edx1, 26));
    set(Feature::sse3, has(ecx1, 0));
    set(Feature::ssse3, has(ecx1, 9));
    set(Feature::sse4_1, has(ecx1, 19));
    set(Feature::sse4_2, has(ecx1, 20));
    set(Feature::sha, has(ebx7, 29));
    set(Feature::f16c, has(ecx1, 29));
    set(Feature::bmi1, has(ebx7, 3));
    set(Feature::bmi2, has(ebx7, 8));
    set(Feature::popcnt, has(ecx1, 23));
    set(Feature::fxsr, has(edx1, 24));
    set(Feature::cmpxchg16b, has(ecx1, 13));
    set(Feature::adx, has(ebx7, 19));
    set(Feature::rtm, has(ebx7, 11));
    set(Feature::lzcnt, has(ecx_ext, 5));

    // Extensions with register state count only when the operating system
    // saves that state (XCR0), which it reports only with XSAVE and OSXSAVE.
    if (has(ecx1, 26) && has(ecx1, 27)) {
        const u64 xcr0 = source.xgetbv(0);
        const bool sse_avx_state = bits::has64(xcr0, 1) && bits::has64(xcr0, 2);
        if (sse_avx_state) {
            set(Feature::xsave, has(ecx1, 26));
            if (max > 12) {
                const u32 eax13 = source.cpuid(13, 1).eax;
                set(Feature::xsaveopt, has(eax13, 0));
                set(Feature::xsavec, has(eax13, 1));
                set(Feature::xsaves, has(eax13, 3));
            }
            set(Feature::avx, has(ecx1, 28));
            set(Feature::fma, has(ecx1, 12));
            set(Feature::avx2, has(ebx7, 5));

            // Opmask, upper halves of ZMM0-15, and ZMM16-31.
            const bool avx512_state = bits::has64(xcr0, 5) && bits::has64(xcr0, 6) && bits::has64(xcr0, 7);
            if (avx512_state) {
                set(Feature::avx512f, has(ebx7, 16));
                set(Feature::avx512dq, has(ebx7, 17));
                set(Feature::avx512ifma, has(ebx7, 21));
                set(Feature::avx512pf, has(ebx7, 26));
                set(Feature::avx512er, has(ebx7, 27));
                set(Feature::avx512cd, has(ebx7, 28));
                set(Feature::avx512bw, has(ebx7, 30));
                set(Feature::avx512vl, has(ebx7, 31));
                set(Feature::avx512vbmi, has(ecx7, 1));
                set(Feature::avx512vbmi2, has(ecx7, 6));
                set(Feature::avx512gfni, has(ecx7, 8));
                set(Feature::avx512vaes, has(ecx7, 9));
                set(Feature::avx512vpclmulqdq, has(ecx7, 10));
                set(Feature::avx512vnni, has(ecx7, 11));
                set(Feature::avx512bitalg, has(ecx7, 12));
                set(Feature::avx512vpopcntdq, has(ecx7, 14));
                // AVX512_BF16: leaf 7 sub-leaf 1, EAX bit 5.
                set(Feature::avx512bf16, has(eax7_1, 5));
                // AVX512_VP2INTERSECT: leaf 7 sub-leaf 0, EDX bit 8.
                set(Feature::avx512vp2intersect, has(edx7, 8));
            }
        }
    }

    auto vendor_is = [&vendor](const char (&name)[13]) {
        for (usize i = 0; i < 12; ++i)
            if (vendor[i] != name[i]) return false;
        return true;
    };
    if (vendor_is("AuthenticAMD") || vendor_is("HygonGenuine")) {
        set(Feature::sse4a, has(ecx_ext, 6));
        set(Feature::tbm, has(ecx_ext, 21));
    }
    return word;
}

// The processor's own answers.
struct Processor {
    CpuidResult cpuid(u32 leaf, u32 subleaf) { return sys::unix::cpuid(leaf, subleaf); }
    u64 xgetbv(u32 xcr) { return sys::unix::xgetbv(xcr); }
};

// The feature word of the processor running this code.
u64 detect_features();

}  // namespace quon::detect::arch
