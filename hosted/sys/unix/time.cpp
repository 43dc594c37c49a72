// The time base cache, the span-to-ticks conversion and the wall clock.
#include "hosted/sys/unix/time.hpp"

#include "hosted/io/error.hpp"
#include "hosted/sys/unix/cvt.hpp"

namespace quon::sys::unix {

using time::Duration;
using time::NSEC_PER_SEC;

std::atomic<u64> INFO_BITS{0};

u64 detail::fetch_timebase() {
    compat::MachTimebaseInfo info{0, 0};
    // The call cannot fail; a time base left at 0/0 ends in the zero-divisor
    // panic of the conversion.
    (void)compat::mach_timebase_info(&info);
    const u64 bits = (u64{info.denom} << 32) | info.numer;
    INFO_BITS.store(bits, std::memory_order_relaxed);
    return bits;
}

Option<u64> duration_to_ticks(Duration d, u32 numer, u32 denom) {
    u64 nanos = 0;
    if (__builtin_mul_overflow(d.as_secs(), u64{NSEC_PER_SEC}, &nanos)) return None;
    if (__builtin_add_overflow(nanos, u64{d.subsec_nanos()}, &nanos)) return None;
    if (numer == 0) [[unlikely]]
        panicking::panic("attempt to divide by zero");
    // Split like the opposite conversion; the remainder's product is below
    // numer × denom < 2^64, the quotient's is checked.
    u64 ticks = 0;
    if (__builtin_mul_overflow(nanos / numer, u64{denom}, &ticks)) return None;
    if (__builtin_add_overflow(ticks, ((nanos % numer) * denom) / numer, &ticks)) return None;
    return Some(ticks);
}

void detail::wall_clock_failed(int r) {
    (void)cvt_check(r).unwrap();
    __builtin_unreachable();  // `r` is -1: the unwrap has panicked
}

Result<Duration, Duration> Timespec::sub_timespec(const Timespec& other) const {
    if (*this < other) {
        Result<Duration, Duration> reversed = other.sub_timespec(*this);
        if (reversed.is_ok()) return Err(reversed.value());
        return Ok(reversed.error());
    }
    // Seconds apart, counted unsigned: two signed 64-bit values can be up to
    // 2^64 - 1 apart, which a signed difference would overflow. Modulo 2^64
    // the unsigned difference is the true one, and it is not negative here.
    const u64 secs = static_cast<u64>(tv_sec) - static_cast<u64>(other.tv_sec);
    if (tv_nsec >= other.tv_nsec)
        return Ok(Duration(secs, static_cast<u32>(tv_nsec - other.tv_nsec)));
    // A borrow: this time is the later one with fewer nanoseconds, so its
    // seconds are strictly greater and `secs` is at least 1.
    return Ok(Duration(secs - 1, static_cast<u32>(tv_nsec + NSEC_PER_SEC - other.tv_nsec)));
}

Option<Timespec> Timespec::checked_add_duration(Duration d) const {
    if (d.as_secs() > static_cast<u64>(INT64_MAX)) return None;
    i64 secs = 0;
    if (__builtin_add_overflow(tv_sec, static_cast<i64>(d.as_secs()), &secs)) return None;
    i64 nsec = tv_nsec + i64{d.subsec_nanos()};
    if (nsec >= i64{NSEC_PER_SEC}) {
        nsec -= NSEC_PER_SEC;
        if (__builtin_add_overflow(secs, i64{1}, &secs)) return None;
    }
    return Some(Timespec{secs, nsec});
}

Option<Timespec> Timespec::checked_sub_duration(Duration d) const {
    if (d.as_secs() > static_cast<u64>(INT64_MAX)) return None;
    i64 secs = 0;
    if (__builtin_sub_overflow(tv_sec, static_cast<i64>(d.as_secs()), &secs)) return None;
    i64 nsec = tv_nsec - i64{d.subsec_nanos()};
    if (nsec < 0) {
        nsec += NSEC_PER_SEC;
        if (__builtin_sub_overflow(secs, i64{1}, &secs)) return None;
    }
    return Some(Timespec{secs, nsec});
}

}  // namespace quon::sys::unix
