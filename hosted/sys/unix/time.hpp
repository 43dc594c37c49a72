// The platform side of the clocks: the monotonic tick counter with its
// once-fetched time base, and the wall clock as a `Timespec`.
//
// Ticks become nanoseconds only when a difference is taken (or a span is
// turned into ticks); reading the clock is one call with no conversion.
#pragma once

#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <compare>

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"
#include "base/time/duration.hpp"
#include "hosted/sys/unix/calls/time.hpp"
#include "hosted/sys/unix/compat/mach_time.hpp"

namespace quon::sys::unix {

// ---- the monotonic clock ----

// The time base (nanoseconds = ticks × numer ÷ denom), written once by
// whichever thread first converts: 0 until then, otherwise numer in the low
// 32 bits and denom in the high 32 bits. Racing first readers each fetch it
// and store the same value.
extern std::atomic<u64> INFO_BITS;

// The clock reading, in ticks.
[[gnu::always_inline]] inline u64 now_ticks() { return compat::mach_absolute_time(); }

namespace detail {
// Fetches the time base from the system and caches it in INFO_BITS.
[[gnu::cold]] u64 fetch_timebase();
// Turns the failed result `r` of a wall-clock read into its `io::Error` and
// panics with it through `Result::unwrap`.
[[noreturn, gnu::cold]] void wall_clock_failed(int r);
}  // namespace detail

// The cached time base, fetched on the first call.
inline compat::MachTimebaseInfo timebase_info() {
    u64 bits = INFO_BITS.load(std::memory_order_relaxed);
    if (bits == 0) [[unlikely]]
        bits = detail::fetch_timebase();
    return {static_cast<u32>(bits), static_cast<u32>(bits >> 32)};
}

// A tick count as a span under the time base numer/denom. The division is
// split, (ticks ÷ denom) × numer + ((ticks mod denom) × numer) ÷ denom, so
// that no intermediate product exceeds 64 bits while the result does not;
// it then equals ticks × numer ÷ denom rounded down exactly. Panics with
// "attempt to divide by zero" when `denom` is 0.
inline time::Duration ticks_to_duration(u64 ticks, u32 numer, u32 denom) {
    if (denom == 0) [[unlikely]]
        panicking::panic("attempt to divide by zero");
    const u64 nanos = (ticks / denom) * numer + ((ticks % denom) * numer) / denom;
    return time::Duration::from_nanos(nanos);
}

// A span as a tick count under the time base numer/denom, rounded down; None
// when the span's nanoseconds or the ticks exceed 64 bits. Panics with
// "attempt to divide by zero" when `numer` is 0.
Option<u64> duration_to_ticks(time::Duration d, u32 numer, u32 denom);

// ---- the wall clock ----

// Seconds and nanoseconds since 1970-01-01 00:00:00 UTC; the seconds may be
// negative, the nanoseconds are always in [0, 10^9). Ordered by seconds,
// then nanoseconds.
struct Timespec {
    i64 tv_sec;
    i64 tv_nsec;

    static constexpr Timespec zero() { return {0, 0}; }
    // Microseconds × 1000.
    static Timespec from(const timeval& tv) { return {tv.tv_sec, i64{tv.tv_usec} * 1000}; }
    static Timespec from(const timespec& ts) { return {ts.tv_sec, ts.tv_nsec}; }

    // The wall clock now, from `gettimeofday`. A failure panics with the
    // `Result::unwrap` message and the `io::Error` of the error number.
    // Inline: the read is a few dozen nanoseconds, and a call into the
    // library would add a noticeable share.
    [[gnu::always_inline]] static Timespec now() {
        timeval tv;
        const int r = gettimeofday(&tv);
        if (r == -1) [[unlikely]]
            detail::wall_clock_failed(r);
        return from(tv);
    }

    // This time minus `other`: Ok(the span) when `other` is not later,
    // otherwise Err(how much later it is). Panics with "overflow in
    // Duration::new" only for nanosecond fields outside [0, 10^9).
    [[nodiscard]] Result<time::Duration, time::Duration> sub_timespec(const Timespec& other) const;

    // This time moved by `d`; None when the result's seconds leave the
    // signed 64-bit range (or `d` has 2^63 seconds or more).
    [[nodiscard]] Option<Timespec> checked_add_duration(time::Duration d) const;
    [[nodiscard]] Option<Timespec> checked_sub_duration(time::Duration d) const;

    friend constexpr bool operator==(const Timespec&, const Timespec&) = default;
    friend constexpr std::strong_ordering operator<=>(const Timespec&, const Timespec&) = default;
};

}  // namespace quon::sys::unix
