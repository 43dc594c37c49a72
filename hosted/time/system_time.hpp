// `SystemTime`: a point on the wall clock, and `UNIX_EPOCH`.
//
// A system time is seconds and nanoseconds since 1970-01-01 00:00:00 UTC;
// times before it have negative seconds and non-negative nanoseconds. The
// wall clock may jump either way, so differences are results: a negative one
// is a `SystemTimeError`.
//
// Panics: moving past the signed 64-bit seconds range, "overflow when adding
// duration to instant" and "overflow when subtracting duration from instant";
// a failing clock read, the `Result::unwrap` message with the `io::Error`.
#pragma once

#include <compare>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"
#include "base/time/duration.hpp"
#include "hosted/sys/unix/time.hpp"
#include "hosted/time/system_time_error.hpp"

namespace quon::time {

class SystemTime {
public:
    // The platform's own time values: microseconds become nanoseconds;
    // a timespec is taken as it is.
    explicit SystemTime(const timeval& tv) : t(sys::unix::Timespec::from(tv)) {}
    explicit SystemTime(const timespec& ts) : t(sys::unix::Timespec::from(ts)) {}
    constexpr explicit SystemTime(sys::unix::Timespec time) : t(time) {}

    // The wall clock now (microsecond resolution).
    [[nodiscard]] static SystemTime now() { return SystemTime(sys::unix::Timespec::now()); }

    // The span from `earlier` to this time, or a `SystemTimeError` holding
    // how much later `earlier` is.
    [[nodiscard]] Result<Duration, SystemTimeError> duration_since(SystemTime earlier) const;
    // now().duration_since(*this).
    [[nodiscard]] Result<Duration, SystemTimeError> elapsed() const { return now().duration_since(*this); }

    // This time moved by `d`; None when the seconds leave the signed 64-bit range.
    [[nodiscard]] Option<SystemTime> checked_add(Duration d) const { return t.checked_add_duration(d).map(make); }
    [[nodiscard]] Option<SystemTime> checked_sub(Duration d) const { return t.checked_sub_duration(d).map(make); }

    friend SystemTime operator+(SystemTime s, Duration d) {
        const Option<SystemTime> r = s.checked_add(d);
        if (r.is_none()) [[unlikely]]
            panicking::panic("overflow when adding duration to instant");
        return r.value();
    }
    friend SystemTime operator-(SystemTime s, Duration d) {
        const Option<SystemTime> r = s.checked_sub(d);
        if (r.is_none()) [[unlikely]]
            panicking::panic("overflow when subtracting duration from instant");
        return r.value();
    }
    SystemTime& operator+=(Duration d) { return *this = *this + d; }
    SystemTime& operator-=(Duration d) { return *this = *this - d; }

    friend constexpr bool operator==(const SystemTime&, const SystemTime&) = default;
    friend constexpr std::strong_ordering operator<=>(const SystemTime&, const SystemTime&) = default;

    // Seconds and nanoseconds since the epoch.
    constexpr const sys::unix::Timespec& as_inner() const { return t; }

private:
    static SystemTime make(const sys::unix::Timespec& ts) { return SystemTime(ts); }

    sys::unix::Timespec t;
};

// 1970-01-01 00:00:00 UTC.
inline constexpr SystemTime UNIX_EPOCH{sys::unix::Timespec::zero()};

}  // namespace quon::time

namespace quon::fmt {

// SystemTime { tv_sec: 1700000000, tv_nsec: 123456000 }
template <>
struct Impl<time::SystemTime, Debug> {
    static Result fmt(const time::SystemTime& s, Formatter& f);
};

}  // namespace quon::fmt
