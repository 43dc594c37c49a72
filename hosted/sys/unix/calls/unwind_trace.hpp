// Thin wrappers over the unwinder's stack walk: the walk itself and what a
// walking callback may read of each frame.
//
// `trace` passes through the fault seam; an injected failure returns that
// value as the walk's reason code without walking (no frame is reported).
#pragma once

#include "base/core/types.hpp"
#include "hosted/sys/unix/fault.hpp"
#include "hosted/sys/unix/unwind.hpp"

namespace quon::sys::unix::unwind {

using TraceFn = ReasonCode (*)(Context* context, void* argument);

extern "C" {
ReasonCode _Unwind_Backtrace(TraceFn callback, void* argument);
usize _Unwind_GetIP(Context* context);
usize _Unwind_GetCFA(Context* context);
}

// Calls `callback` once per frame of the calling thread's stack, innermost
// first (the first frame is the caller of this walk), until it returns
// anything but `_URC_NO_REASON` or the stack ends (`_URC_END_OF_STACK`).
inline ReasonCode trace(TraceFn callback, void* argument) {
    if (fault::Verdict v = fault::before(fault::Call::UnwindBacktrace); v.error != 0) [[unlikely]]
        return static_cast<ReasonCode>(v.error);
    return _Unwind_Backtrace(callback, argument);
}

}  // namespace quon::sys::unix::unwind
