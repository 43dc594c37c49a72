// Thin wrapper over the error-message call.
#pragma once

#include "base/core/types.hpp"
#include "hosted/sys/unix/compat/strerror_r.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

// 0, or a non-zero value when the call failed. An injected failure returns the
// injected value itself, so a test can produce a negative return.
inline int strerror_r(int code, char* buffer, usize size) {
    if (fault::Verdict v = fault::before(fault::Call::StrerrorR, static_cast<u64>(code)); v.error != 0)
        [[unlikely]]
        return v.error;
    return compat::strerror_r(code, buffer, size);
}

}  // namespace quon::sys::unix
