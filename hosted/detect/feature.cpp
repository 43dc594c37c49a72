/*
 * Maps feature numbers to their printed names through a table indexed by bit.
 */
#include "hosted/detect/feature.hpp"

namespace quon::detect {
namespace {

// The order must match Feature::Value entry for entry, since the bit is the index: sse4_1 is 10
// and NAMES[10] is "sse4.1".
constexpr str NAMES[Feature::COUNT] = {
    "aes",        "pclmulqdq",       "rdrand",      "rdseed",      "tsc",        "mmx",
    "sse",        "sse2",            "sse3",        "ssse3",       "sse4.1",     "sse4.2",
    "sse4a",      "sha",             "avx",         "avx2",        "avx512f",    "avx512cd",
    "avx512er",   "avx512pf",        "avx512bw",    "avx512dq",    "avx512vl",   "avx512ifma",
    "avx512vbmi", "avx512vpopcntdq", "avx512vbmi2", "avx512gfni",  "avx512vaes", "avx512vpclmulqdq",
    "avx512vnni", "avx512bitalg",    "avx512bf16",  "avx512vp2intersect",        "f16c",
    "fma",        "bmi1",            "bmi2",        "lzcnt",       "tbm",        "popcnt",
    "fxsr",       "xsave",           "xsaveopt",    "xsaves",      "xsavec",     "cmpxchg16b",
    "adx",        "rtm",
};

}  // namespace

str Feature::to_str(u32 bit) {
    // Keeps the index inside the table: 48 gives "rtm", 49 gives "".
    if (bit >= COUNT) return "";
    return NAMES[bit];
}

}  // namespace quon::detect
