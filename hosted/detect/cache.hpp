// The process-wide cache of detected processor features.
//
// Two atomic 64-bit words. Bit 63 of each is its initialised marker; the first
// holds feature bits 0-62, the second feature bit 63 in its bit 0. Both start
// at 0. The first test of any feature runs the detection and fills both;
// racing first tests each detect and store the same values. No lock.
#pragma once

#include <atomic>

#include "base/core/types.hpp"
#include "hosted/detect/feature.hpp"

namespace quon::detect {

namespace cache {

inline constexpr u32 MARKER_BIT = 63;
inline constexpr u64 MARKER = u64{1} << MARKER_BIT;

// The cache words. Defined once in the library.
extern std::atomic<u64> WORDS[2];

}  // namespace cache

// A feature word: bit n set when feature n is present.
struct Initializer {
    u64 word = 0;
    constexpr bool test(u32 bit) const { return bit < 64 && ((word >> bit) & 1) != 0; }
};

// Runs the detection, stores both cache words with their markers set, and
// returns the feature word.
Initializer detect_and_initialize();

// Whether feature `bit` is present; detects on first use. Meant to be inlined
// into callers: after the first call it is one load and one bit test.
inline bool test(u32 bit) {
    if (bit > 63) return false;  // the cache holds feature bits 0-63 only
    const u32 index = bit < cache::MARKER_BIT ? 0 : 1;
    const u32 shift = index == 0 ? bit : bit - cache::MARKER_BIT;
    u64 word = cache::WORDS[index].load(std::memory_order_relaxed);
    if ((word & cache::MARKER) == 0) [[unlikely]] {
        detect_and_initialize();
        word = cache::WORDS[index].load(std::memory_order_relaxed);
    }
    return ((word >> shift) & 1) != 0;
}
inline bool test(Feature feature) { return test(feature.bit()); }

}  // namespace quon::detect
