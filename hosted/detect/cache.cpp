/*
 * Runs the detection and publishes the result in two words; relaxed stores suffice because each
 * word carries its own marker.
 */
#include "hosted/detect/cache.hpp"

#include "hosted/detect/arch/x86.hpp"

namespace quon::detect {

namespace cache {
std::atomic<u64> WORDS[2] = {0, 0};
}  // namespace cache

Initializer detect_and_initialize() {
    const u64 word = arch::detect_features();
    cache::WORDS[0].store(word | cache::MARKER, std::memory_order_relaxed);
    cache::WORDS[1].store((word >> cache::MARKER_BIT) | cache::MARKER, std::memory_order_relaxed);
    return Initializer{word};
}

}  // namespace quon::detect
