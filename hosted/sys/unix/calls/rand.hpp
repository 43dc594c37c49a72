// Thin wrapper over the entropy call, which the library reaches through a
// looked-up address rather than a link-time reference.
#pragma once

#include "base/core/types.hpp"
#include "hosted/sys/unix/calls/io.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

// The signature of `getentropy`: fills `length` (at most 256) bytes at
// `buffer`; 0, or −1 with `errno` set.
using GetentropyFn = int (*)(void* buffer, usize length);

// Calls `function`; an injected failure returns −1 with `errno` set without
// calling it. The record holds the length asked for.
inline int getentropy(GetentropyFn function, void* buffer, usize length) {
    usize recorded = length;
    if (fault::Verdict v = fault::before_transfer(fault::Call::Getentropy, recorded); v.error != 0) [[unlikely]]
        return detail::injected(v.error);
    return function(buffer, length);
}

}  // namespace quon::sys::unix
