// Differences of wall-clock times and the Debug form of `SystemTime`.
#include "hosted/time/system_time.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"

namespace quon::time {

Result<Duration, SystemTimeError> SystemTime::duration_since(SystemTime earlier) const {
    const Result<Duration, Duration> d = t.sub_timespec(earlier.t);
    if (d.is_ok()) return Ok(d.value());
    return Err(SystemTimeError(d.error()));
}

}  // namespace quon::time

namespace quon::fmt {

Result Impl<time::SystemTime, Debug>::fmt(const time::SystemTime& s, Formatter& f) {
    const sys::unix::Timespec& t = s.as_inner();
    return f.debug_struct("SystemTime").field("tv_sec", t.tv_sec).field("tv_nsec", t.tv_nsec).finish();
}

}  // namespace quon::fmt
