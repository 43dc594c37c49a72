// Processor feature detection: the rules against made-up processors, the
// cache, and this machine's answers against the kernel's flags line.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hosted/detect/arch/x86.hpp"
#include "hosted/detect/cache.hpp"
#include "hosted/detect/feature.hpp"

namespace quon::detect {
namespace {

using arch::CpuidResult;

// A processor given as a table of leaves; unknown leaves read as zeros.
struct FakeProcessor {
    std::map<std::pair<u32, u32>, CpuidResult> leaves;
    u64 xcr0 = 0;
    int xgetbv_calls = 0;

    CpuidResult cpuid(u32 leaf, u32 subleaf) {
        auto it = leaves.find({leaf, subleaf});
        return it == leaves.end() ? CpuidResult{0, 0, 0, 0} : it->second;
    }
    u64 xgetbv(u32) {
        ++xgetbv_calls;
        return xcr0;
    }
};

constexpr u32 bit(u32 n) { return u32{1} << n; }

// Vendor words as cpuid leaf 0 returns them (EBX, EDX, ECX).
CpuidResult vendor_leaf(const char* name, u32 max) {
    u32 w[3] = {0, 0, 0};
    for (int i = 0; i < 12; ++i) w[i / 4] |= static_cast<u32>(static_cast<u8>(name[i])) << (8 * (i % 4));
    return {max, w[0], w[2], w[1]};
}

// Every feature bit that any leaf could report, with both XSAVE bits.
FakeProcessor everything(const char* vendor) {
    FakeProcessor p;
    p.leaves[{0, 0}] = vendor_leaf(vendor, 13);
    p.leaves[{1, 0}] = {0, 0, ~0u, ~0u};
    p.leaves[{7, 0}] = {1, ~0u, ~0u, ~0u};
    p.leaves[{7, 1}] = {~0u, 0, 0, 0};
    p.leaves[{13, 1}] = {~0u, 0, 0, 0};
    p.leaves[{0x80000000u, 0}] = {0x80000001u, 0, 0, 0};
    p.leaves[{0x80000001u, 0}] = {0, 0, ~0u, 0};
    return p;
}

bool has(u64 word, Feature f) { return ((word >> f.bit()) & 1) != 0; }

TEST(Detect, RegisterStateGatesAvxAndAvx512) {
    FakeProcessor p = everything("GenuineIntel");
    p.xcr0 = 0x3;  // x87 and SSE state only: AVX state not enabled
    u64 w = arch::detect_features_from(p);
    for (Feature f : {Feature::avx, Feature::avx2, Feature::fma, Feature::xsave, Feature::xsaveopt, Feature::avx512f})
        EXPECT_FALSE(has(w, f)) << Feature::to_str(f).data();
    EXPECT_TRUE(has(w, Feature::sse4_2));
    EXPECT_TRUE(has(w, Feature::bmi2));

    p.xcr0 = 0x7;  // SSE and AVX state, no AVX-512 state
    w = arch::detect_features_from(p);
    for (Feature f : {Feature::avx, Feature::avx2, Feature::fma, Feature::xsave, Feature::xsavec, Feature::xsaves})
        EXPECT_TRUE(has(w, f)) << Feature::to_str(f).data();
    EXPECT_FALSE(has(w, Feature::avx512f));
    EXPECT_FALSE(has(w, Feature::avx512bf16));

    p.xcr0 = 0xE7;  // and the AVX-512 state
    w = arch::detect_features_from(p);
    EXPECT_TRUE(has(w, Feature::avx512f));
    EXPECT_TRUE(has(w, Feature::avx512vp2intersect));
    EXPECT_TRUE(has(w, Feature::avx512bf16));

    // Without OSXSAVE the register is not read at all (the instruction would fault).
    p.leaves[{1, 0}].ecx &= ~bit(27);
    p.xgetbv_calls = 0;
    w = arch::detect_features_from(p);
    EXPECT_EQ(p.xgetbv_calls, 0);
    EXPECT_FALSE(has(w, Feature::avx));
}

// Every combination of the XCR0 bits that gate a feature group: SSE (1) and
// AVX (2) state gate the AVX group and XSAVE; opmask (5), the upper halves
// of ZMM0-15 (6) and ZMM16-31 (7) gate AVX-512 on top of both. Features
// without register state never depend on XCR0.
TEST(Detect, EachXcr0GateOnItsOwn) {
    const std::vector<Feature> avx_group = {Feature::avx,    Feature::avx2,     Feature::fma,
                                            Feature::xsave,  Feature::xsaveopt, Feature::xsavec,
                                            Feature::xsaves};
    const std::vector<Feature> avx512_group = {Feature::avx512f,  Feature::avx512cd,   Feature::avx512bw,
                                               Feature::avx512dq, Feature::avx512vl,   Feature::avx512vbmi,
                                               Feature::avx512bf16, Feature::avx512vp2intersect};
    // F16C is read from its cpuid bit alone, as the detection rules give it.
    const std::vector<Feature> stateless = {Feature::sse4_2, Feature::bmi2, Feature::popcnt, Feature::lzcnt,
                                            Feature::f16c};
    constexpr u32 gates[] = {1, 2, 5, 6, 7};
    for (u32 combo = 0; combo < 32; ++combo) {
        FakeProcessor p = everything("GenuineIntel");
        p.xcr0 = 1;  // x87 state is always there
        for (u32 g = 0; g < 5; ++g)
            if (combo & (1u << g)) p.xcr0 |= u64{1} << gates[g];
        const bool avx_state = (combo & 0b00011) == 0b00011;
        const bool avx512_state = avx_state && (combo & 0b11100) == 0b11100;
        const u64 w = arch::detect_features_from(p);
        SCOPED_TRACE("xcr0 " + std::to_string(p.xcr0));
        for (Feature f : avx_group) EXPECT_EQ(has(w, f), avx_state) << Feature::to_str(f).data();
        for (Feature f : avx512_group) EXPECT_EQ(has(w, f), avx512_state) << Feature::to_str(f).data();
        for (Feature f : stateless) EXPECT_TRUE(has(w, f)) << Feature::to_str(f).data();
    }
}

TEST(Detect, VendorSpecificBitsAndEmptyProcessor) {
    FakeProcessor intel = everything("GenuineIntel");
    intel.xcr0 = 0xE7;
    u64 w = arch::detect_features_from(intel);
    EXPECT_FALSE(has(w, Feature::sse4a));
    EXPECT_FALSE(has(w, Feature::tbm));
    EXPECT_TRUE(has(w, Feature::lzcnt));
    // 49 features, all present but the two vendor-specific ones.
    EXPECT_EQ(w, ((u64{1} << Feature::COUNT) - 1) & ~(u64{1} << Feature::sse4a) & ~(u64{1} << Feature::tbm));

    for (const char* vendor : {"AuthenticAMD", "HygonGenuine"}) {
        FakeProcessor amd = everything(vendor);
        amd.xcr0 = 0xE7;
        w = arch::detect_features_from(amd);
        EXPECT_TRUE(has(w, Feature::sse4a));
        EXPECT_TRUE(has(w, Feature::tbm));
    }

    FakeProcessor nothing;
    nothing.leaves[{0, 0}] = vendor_leaf("GenuineIntel", 0);
    nothing.leaves[{1, 0}] = {0, 0, ~0u, ~0u};
    EXPECT_EQ(arch::detect_features_from(nothing), 0u);
}

TEST(Detect, NamesAndFeatureList) {
    EXPECT_EQ(std::string(Feature::to_str(10).data(), Feature::to_str(10).len()), "sse4.1");
    EXPECT_EQ(std::string(Feature::to_str(Feature::rtm).data(), Feature::to_str(Feature::rtm).len()), "rtm");
    EXPECT_EQ(Feature::to_str(49).len(), 0u);
    u32 count = 0, expected = 0;
    for (u32 b : features()) {
        EXPECT_EQ(b, expected++);
        ++count;
    }
    EXPECT_EQ(count, 49u);
}

TEST(Detect, FirstTestFillsBothCacheWordsLaterTestsReadThem) {
    (void)test(Feature::sse2);
    const u64 w0 = cache::WORDS[0].load();
    const u64 w1 = cache::WORDS[1].load();
    EXPECT_NE(w0 & cache::MARKER, 0u);
    EXPECT_EQ(w1, cache::MARKER);  // feature bit 63 does not exist
    EXPECT_TRUE(test(Feature::sse2));  // baseline of x86-64
    EXPECT_FALSE(test(63));
    EXPECT_FALSE(test(200));  // no such bit: false, not a shift past the word

    // With a made-up initialised word, tests answer from it: no detection runs.
    cache::WORDS[0].store(cache::MARKER | (u64{1} << Feature::tbm));
    EXPECT_TRUE(test(Feature::tbm));
    EXPECT_FALSE(test(Feature::sse2));
    cache::WORDS[0].store(w0);

    const Initializer fresh = detect_and_initialize();
    EXPECT_EQ(fresh.word | cache::MARKER, w0);
}

// The kernel's name for each feature in the flags line of /proc/cpuinfo.
const std::map<std::string, std::string> KERNEL_NAMES = {
    {"sse3", "pni"},        {"sse4.1", "sse4_1"},          {"sse4.2", "sse4_2"},
    {"sha", "sha_ni"},      {"avx512vpopcntdq", "avx512_vpopcntdq"}, {"avx512vbmi2", "avx512_vbmi2"},
    {"avx512gfni", "gfni"}, {"avx512vaes", "vaes"},        {"avx512vpclmulqdq", "vpclmulqdq"},
    {"avx512vnni", "avx512_vnni"}, {"avx512bitalg", "avx512_bitalg"}, {"avx512bf16", "avx512_bf16"},
    {"avx512vp2intersect", "avx512_vp2intersect"}, {"lzcnt", "abm"}, {"cmpxchg16b", "cx16"},
};

TEST(Detect, AgreesWithKernelFlags) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    if (!cpuinfo) GTEST_SKIP() << "no /proc/cpuinfo";
    std::string line;
    std::set<std::string> flags;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            for (std::string w; words >> w;) flags.insert(w);
            break;
        }
    }
    if (flags.empty()) GTEST_SKIP() << "no flags line";
    const Initializer detected = detect_and_initialize();
    const bool avx512 = flags.count("avx512f") != 0;
    for (u32 b : features()) {
        std::string name(Feature::to_str(b).data(), Feature::to_str(b).len());
        auto renamed = KERNEL_NAMES.find(name);
        std::string kernel = renamed == KERNEL_NAMES.end() ? name : renamed->second;
        // The kernel lists GFNI, VAES and VPCLMULQDQ for their non-AVX-512
        // forms too; they mean the same bit only where AVX-512 is usable.
        if (!avx512 && (name == "avx512gfni" || name == "avx512vaes" || name == "avx512vpclmulqdq")) continue;
        EXPECT_EQ(detected.test(b), flags.count(kernel) != 0) << name << " (kernel: " << kernel << ")";
    }
}

}  // namespace
}  // namespace quon::detect
