// Thin wrapper over the registration of a thread-exit callback. It passes
// through the fault seam so that a test can see whether (and how often) a
// thread registered; an injected failure is ignored, since the original call
// cannot fail.
#pragma once

#include "hosted/sys/unix/compat/tlv_atexit.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

inline void tlv_atexit(void (*callback)(void*), void* argument) {
    (void)fault::before(fault::Call::TlvAtexit);
    compat::_tlv_atexit(callback, argument);
}

}  // namespace quon::sys::unix
