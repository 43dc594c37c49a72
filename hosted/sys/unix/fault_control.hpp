// Test control of the fault-injection seam. Internal: not installed, and not
// for use by the library itself.
//
// Every function acts on the calling thread's plan only. A plan is armed by
// the first `fail`, `cap` or `record` call and disarmed by `reset` (which
// `Scope` calls when it ends).
#pragma once

#include "base/core/types.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix::fault {

// Makes calls of `call` fail: the first `skip` calls go through, then the
// next `count` calls fail with `error` without reaching the system. Queued
// failures of one call run in the order they were queued; `skip` counts
// from the end of the failures queued before.
void fail(Call call, i32 error, u32 count = 1, u32 skip = 0);

// Passes at most `limit` bytes (or slices, for the vectored calls) to each
// later call of `call`.
void cap(Call call, usize limit);

// Starts recording: every call that reaches the seam on this thread appends
// a record, failed or not. Restarting clears the records.
void record();

struct Record {
    Call call;
    usize amount;  // bytes or slices the wrapper was asked to pass, before any cap
    u64 detail;    // what the wrapper passed as detail (command, deadline seconds, ...)
};

// The records so far, oldest first. `count` receives how many there are;
// at most 256 are kept.
const Record* records(usize& count);
// How many recorded calls were of `call`.
usize count_of(Call call);

// Clears this thread's plan and disarms it.
void reset();

// Disarms the plan when the test scope ends.
struct Scope {
    Scope() = default;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() { reset(); }
};

}  // namespace quon::sys::unix::fault
