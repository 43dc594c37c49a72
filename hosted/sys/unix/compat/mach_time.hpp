// Stand-in for the monotonic tick clock and its time base.
//
// The original counts ticks of a clock that never goes backwards and stops
// nowhere but in sleep; `mach_timebase_info` gives the fraction numer/denom
// that turns ticks into nanoseconds. Here the ticks are CLOCK_MONOTONIC read
// in nanoseconds, so the time base is 1/1; the conversion code still runs its
// general split division, which tests drive with other time bases.
#pragma once

#include <time.h>

#include "base/core/types.hpp"

namespace quon::sys::unix::compat {

struct MachTimebaseInfo {
    u32 numer;
    u32 denom;
};

// Nanoseconds of CLOCK_MONOTONIC as one unsigned 64-bit count (wraps after
// 584 years of uptime).
[[gnu::always_inline]] inline u64 mach_absolute_time() {
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<u64>(now.tv_sec) * 1000000000u + static_cast<u64>(now.tv_nsec);
}

// Fills `info` with 1/1 and returns 0 (success), like the original.
inline int mach_timebase_info(MachTimebaseInfo* info) {
    info->numer = 1;
    info->denom = 1;
    return 0;
}

}  // namespace quon::sys::unix::compat
