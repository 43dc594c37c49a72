// Time: spans (`Duration`), monotonic instants (`Instant`) and wall-clock
// times (`SystemTime`, `UNIX_EPOCH`, `SystemTimeError`).
#pragma once

#include "base/time/duration.hpp"
#include "hosted/time/instant.hpp"
#include "hosted/time/system_time.hpp"
#include "hosted/time/system_time_error.hpp"
