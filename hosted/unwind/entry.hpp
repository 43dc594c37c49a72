// The C-level entry points of the unwinding runtime, exported from the
// library under these names.
//
// A panic travels up the stack as an exception of the system unwinder. It
// is raised by `__quon_start_panic`, passes every frame (running the
// cleanups of those built with exceptions), and stops in the first frame
// that catches: the catch frame `__quon_try` (catch_frame.hpp), or a C++
// handler.
#pragma once

#include "base/core/types.hpp"
#include "base/panic/box_me_up.hpp"
#include "hosted/sys/unix/unwind.hpp"

extern "C" {

// Raises a panic carrying the payload that `payload->take_box()` hands
// over. Returns only when raising failed, with the unwinder's reason code:
// 5 (`_URC_END_OF_STACK`) when no frame on the stack catches, 3
// (`_URC_FATAL_PHASE1_ERROR`) when a frame's unwind tables are unreadable.
quon::u32 __quon_start_panic(quon::BoxMeUp* payload);

// In the landing pad of a catching frame: takes the payload out of the
// caught exception and frees the exception object. A foreign exception (one
// of another runtime) is released through the unwinder, and the process then
// aborts with "Quon cannot catch foreign exceptions".
quon::PayloadBox __quon_panic_cleanup(void* exception);

// The personality routine of every frame whose unwind information names it.
quon::sys::unix::unwind::ReasonCode quon_eh_personality(int version, quon::sys::unix::unwind::Action actions,
                                                        quon::u64 exception_class,
                                                        quon::sys::unix::unwind::ExceptionHeader* exception,
                                                        quon::sys::unix::unwind::Context* context);

}
