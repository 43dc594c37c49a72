// The panic module: catching and resuming panics, their payloads, and the
// panic hook.
#pragma once

#include "base/panic/panic_fmt.hpp"
#include "base/panic/panic_info.hpp"
#include "hosted/panic/catch_unwind.hpp"
#include "hosted/panic/hook.hpp"
#include "hosted/panic/payload.hpp"
#include "hosted/panicking/panic_count.hpp"
