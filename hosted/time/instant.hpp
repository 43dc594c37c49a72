// `Instant`: a point on the monotonic clock, for measuring elapsed time.
//
// An instant is a raw tick reading; `now()` is one clock read and nothing
// else. Ticks turn into a `Duration` only when two instants are subtracted,
// under the time base fetched once per process. Instants are meaningful only
// relative to each other within one process; the clock is relied upon never
// to go backwards.
//
// Panics: subtracting a later instant, "supplied instant is later than self";
// moving past the end of the tick range, "overflow when adding duration to
// instant" and "overflow when subtracting duration from instant".
#pragma once

#include <compare>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/time/duration.hpp"
#include "hosted/sys/unix/time.hpp"

namespace quon::time {

class Instant {
public:
    [[nodiscard, gnu::always_inline]] static Instant now() { return Instant(sys::unix::now_ticks()); }

    // The span from `earlier` to this instant; None when `earlier` is later.
    [[nodiscard]] Option<Duration> checked_duration_since(Instant earlier) const {
        if (earlier.t > t) return None;
        const TimeBase base = sys::unix::timebase_info();
        return Some(sys::unix::ticks_to_duration(t - earlier.t, base.numer, base.denom));
    }
    // Zero when `earlier` is later.
    [[nodiscard]] Duration saturating_duration_since(Instant earlier) const {
        return checked_duration_since(earlier).unwrap_or(Duration::ZERO);
    }
    // Panics with "supplied instant is later than self" when `earlier` is later.
    [[nodiscard]] Duration duration_since(Instant earlier) const {
        const Option<Duration> d = checked_duration_since(earlier);
        if (d.is_none()) [[unlikely]]
            panicking::panic("supplied instant is later than self");
        return d.value();
    }
    // now() − this instant.
    [[nodiscard]] Duration elapsed() const { return now().duration_since(*this); }

    // This instant moved by `d`; None past either end of the tick range.
    [[nodiscard]] Option<Instant> checked_add(Duration d) const {
        const TimeBase base = sys::unix::timebase_info();
        const Option<u64> ticks = sys::unix::duration_to_ticks(d, base.numer, base.denom);
        u64 moved = 0;
        if (ticks.is_none() || __builtin_add_overflow(t, ticks.value(), &moved)) return None;
        return Some(Instant(moved));
    }
    [[nodiscard]] Option<Instant> checked_sub(Duration d) const {
        const TimeBase base = sys::unix::timebase_info();
        const Option<u64> ticks = sys::unix::duration_to_ticks(d, base.numer, base.denom);
        u64 moved = 0;
        if (ticks.is_none() || __builtin_sub_overflow(t, ticks.value(), &moved)) return None;
        return Some(Instant(moved));
    }

    friend Instant operator+(Instant i, Duration d) {
        const Option<Instant> r = i.checked_add(d);
        if (r.is_none()) [[unlikely]]
            panicking::panic("overflow when adding duration to instant");
        return r.value();
    }
    friend Instant operator-(Instant i, Duration d) {
        const Option<Instant> r = i.checked_sub(d);
        if (r.is_none()) [[unlikely]]
            panicking::panic("overflow when subtracting duration from instant");
        return r.value();
    }
    friend Duration operator-(Instant later, Instant earlier) { return later.duration_since(earlier); }
    Instant& operator+=(Duration d) { return *this = *this + d; }
    Instant& operator-=(Duration d) { return *this = *this - d; }

    friend constexpr bool operator==(const Instant&, const Instant&) = default;
    friend constexpr std::strong_ordering operator<=>(const Instant&, const Instant&) = default;

    // The raw reading, in ticks of the platform clock.
    constexpr u64 ticks() const { return t; }
    // An instant at a given reading (for tests and for the platform layer).
    static constexpr Instant from_ticks(u64 ticks) { return Instant(ticks); }

private:
    using TimeBase = sys::unix::compat::MachTimebaseInfo;

    constexpr explicit Instant(u64 ticks) : t(ticks) {}

    u64 t;  // a reading of the tick clock
};

}  // namespace quon::time

namespace quon::fmt {

// Instant { t: 123456789 }
template <>
struct Impl<time::Instant, Debug> {
    static Result fmt(const time::Instant& i, Formatter& f);
};

}  // namespace quon::fmt
