// `Duration`: a span of time as whole seconds plus nanoseconds.
//
// Invariant: `nanos` < NSEC_PER_SEC, so every span has exactly one
// representation and the default comparison (seconds, then nanoseconds) is
// the order of the spans. Arithmetic is exact; the `checked_*` forms return
// None where the operators panic:
//   +  "overflow when adding durations"
//   -  "overflow when subtracting durations"
//   *  "overflow when multiplying duration by scalar"
//   /  "divide by zero error when dividing duration by scalar"
// The normalising constructor panics with "overflow in Duration::new".
//
// Debug prints the value in the largest unit that is at least one (s, ms, µs,
// ns) with up to nine fraction digits, e.g. "1.5s", "1.000001ms", "999ns";
// a precision rounds half-up ("{:.0?}" of 1500 ns is "2µs") and the plus flag
// writes a leading "+". Width, fill and alignment are not applied.
#pragma once

#include <compare>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/panicking/entry.hpp"

namespace quon::time {

inline constexpr u32 NSEC_PER_SEC = 1'000'000'000;
inline constexpr u32 NSEC_PER_MILLI = 1'000'000;
inline constexpr u32 NSEC_PER_MICRO = 1'000;
inline constexpr u64 MILLIS_PER_SEC = 1'000;
inline constexpr u64 MICROS_PER_SEC = 1'000'000;

class Duration {
public:
    static const Duration ZERO;
    static const Duration MAX;  // 2^64 - 1 s plus 999,999,999 ns

    // Zero.
    constexpr Duration() : secs(0), nanos(0) {}

    // `whole_secs` seconds plus `extra_nanos` nanoseconds; nanoseconds of a
    // second or more are carried into the seconds. Panics with "overflow in Duration::new"
    // when the seconds then exceed 2^64 - 1.
    constexpr Duration(u64 whole_secs, u32 extra_nanos) : secs(whole_secs), nanos(extra_nanos) {
        if (extra_nanos >= NSEC_PER_SEC) [[unlikely]] {
            if (__builtin_add_overflow(whole_secs, u64{extra_nanos / NSEC_PER_SEC}, &secs)) [[unlikely]]
                panicking::panic("overflow in Duration::new");
            nanos = extra_nanos % NSEC_PER_SEC;
        }
    }

    static constexpr Duration from_secs(u64 secs) { return raw(secs, 0); }
    static constexpr Duration from_millis(u64 millis) {
        return raw(millis / MILLIS_PER_SEC, static_cast<u32>(millis % MILLIS_PER_SEC) * NSEC_PER_MILLI);
    }
    static constexpr Duration from_micros(u64 micros) {
        return raw(micros / MICROS_PER_SEC, static_cast<u32>(micros % MICROS_PER_SEC) * NSEC_PER_MICRO);
    }
    static constexpr Duration from_nanos(u64 nanos) {
        return raw(nanos / NSEC_PER_SEC, static_cast<u32>(nanos % NSEC_PER_SEC));
    }

    constexpr bool is_zero() const { return secs == 0 && nanos == 0; }

    // Whole seconds; the fraction is dropped.
    constexpr u64 as_secs() const { return secs; }
    // The fraction of a second in whole milli-, micro- and nanoseconds.
    constexpr u32 subsec_millis() const { return nanos / NSEC_PER_MILLI; }
    constexpr u32 subsec_micros() const { return nanos / NSEC_PER_MICRO; }
    constexpr u32 subsec_nanos() const { return nanos; }
    // The whole span in one unit, truncated; 128 bits always suffice.
    constexpr u128 as_millis() const { return u128{secs} * MILLIS_PER_SEC + nanos / NSEC_PER_MILLI; }
    constexpr u128 as_micros() const { return u128{secs} * MICROS_PER_SEC + nanos / NSEC_PER_MICRO; }
    constexpr u128 as_nanos() const { return u128{secs} * NSEC_PER_SEC + nanos; }

    [[nodiscard]] constexpr Option<Duration> checked_add(Duration rhs) const {
        u64 s = 0;
        if (__builtin_add_overflow(secs, rhs.secs, &s)) return None;
        u32 n = nanos + rhs.nanos;  // below 2 * 10^9: no wrap in 32 bits
        if (n >= NSEC_PER_SEC) {
            n -= NSEC_PER_SEC;
            if (__builtin_add_overflow(s, u64{1}, &s)) return None;
        }
        return Some(raw(s, n));
    }

    // None when `rhs` is longer than this span.
    [[nodiscard]] constexpr Option<Duration> checked_sub(Duration rhs) const {
        u64 s = 0;
        if (__builtin_sub_overflow(secs, rhs.secs, &s)) return None;
        u32 n = 0;
        if (nanos >= rhs.nanos) {
            n = nanos - rhs.nanos;
        } else {
            if (__builtin_sub_overflow(s, u64{1}, &s)) return None;
            n = nanos + NSEC_PER_SEC - rhs.nanos;
        }
        return Some(raw(s, n));
    }

    [[nodiscard]] constexpr Option<Duration> checked_mul(u32 k) const {
        // Below 10^9 * 2^32 < 2^62: the nanosecond product cannot overflow.
        const u64 total_nanos = u64{nanos} * k;
        u64 s = 0;
        if (__builtin_mul_overflow(secs, u64{k}, &s)) return None;
        if (__builtin_add_overflow(s, total_nanos / NSEC_PER_SEC, &s)) return None;
        return Some(raw(s, static_cast<u32>(total_nanos % NSEC_PER_SEC)));
    }

    // The quotient truncated to whole nanoseconds; None when `k` is 0.
    [[nodiscard]] constexpr Option<Duration> checked_div(u32 k) const {
        if (k == 0) return None;
        // The leftover seconds join the nanoseconds before the one division,
        // so the result is the exact quotient rounded down. The sum is below
        // k * 10^9 < 2^62 and the quotient below 10^9.
        const u64 n = (u64{nanos} + (secs % k) * NSEC_PER_SEC) / k;
        return Some(raw(secs / k, static_cast<u32>(n)));
    }

    // Zero for a negative result; the largest span for an overflowing one.
    [[nodiscard]] constexpr Duration saturating_add(Duration rhs) const { return checked_add(rhs).unwrap_or(largest()); }
    [[nodiscard]] constexpr Duration saturating_sub(Duration rhs) const { return checked_sub(rhs).unwrap_or(Duration()); }

    friend constexpr Duration operator+(Duration a, Duration b) {
        const Option<Duration> r = a.checked_add(b);
        if (r.is_none()) [[unlikely]]
            panicking::panic("overflow when adding durations");
        return r.value();
    }
    friend constexpr Duration operator-(Duration a, Duration b) {
        const Option<Duration> r = a.checked_sub(b);
        if (r.is_none()) [[unlikely]]
            panicking::panic("overflow when subtracting durations");
        return r.value();
    }
    friend constexpr Duration operator*(Duration d, u32 k) {
        const Option<Duration> r = d.checked_mul(k);
        if (r.is_none()) [[unlikely]]
            panicking::panic("overflow when multiplying duration by scalar");
        return r.value();
    }
    friend constexpr Duration operator*(u32 k, Duration d) { return d * k; }
    friend constexpr Duration operator/(Duration d, u32 k) {
        if (k == 0) [[unlikely]]
            panicking::panic("divide by zero error when dividing duration by scalar");
        return d.checked_div(k).value();
    }

    constexpr Duration& operator+=(Duration rhs) { return *this = *this + rhs; }
    constexpr Duration& operator-=(Duration rhs) { return *this = *this - rhs; }
    constexpr Duration& operator*=(u32 k) { return *this = *this * k; }
    constexpr Duration& operator/=(u32 k) { return *this = *this / k; }

    friend constexpr bool operator==(const Duration&, const Duration&) = default;
    friend constexpr std::strong_ordering operator<=>(const Duration&, const Duration&) = default;

private:
    static constexpr Duration largest() { return raw(~u64{0}, NSEC_PER_SEC - 1); }
    // Trusts the caller that `nanos` < NSEC_PER_SEC.
    static constexpr Duration raw(u64 secs, u32 nanos) {
        Duration d;
        d.secs = secs;
        d.nanos = nanos;
        return d;
    }

    // Order matters: the defaulted comparison compares `secs` first.
    u64 secs;
    u32 nanos;  // < NSEC_PER_SEC
};

inline constexpr Duration Duration::ZERO{};
inline constexpr Duration Duration::MAX = Duration::largest();

}  // namespace quon::time

namespace quon::fmt {

template <>
struct Impl<time::Duration, Debug> {
    static Result fmt(const time::Duration& d, Formatter& f);
};

}  // namespace quon::fmt
