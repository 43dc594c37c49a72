// Reading the fault seam's call records in tests: what was recorded for one
// kind of call, oldest first, and how many records there are in all.
#pragma once

#include <vector>

#include "hosted/sys/unix/fault_control.hpp"

namespace quon::test {

// The amounts recorded for `call`.
inline std::vector<usize> amounts_of(sys::unix::fault::Call call) {
    usize n = 0;
    const sys::unix::fault::Record* all = sys::unix::fault::records(n);
    std::vector<usize> out;
    for (usize i = 0; i < n; ++i)
        if (all[i].call == call) out.push_back(all[i].amount);
    return out;
}

// The details recorded for `call`.
inline std::vector<u64> details_of(sys::unix::fault::Call call) {
    usize n = 0;
    const sys::unix::fault::Record* all = sys::unix::fault::records(n);
    std::vector<u64> out;
    for (usize i = 0; i < n; ++i)
        if (all[i].call == call) out.push_back(all[i].detail);
    return out;
}

inline usize record_count() {
    usize n = 0;
    (void)sys::unix::fault::records(n);
    return n;
}

}  // namespace quon::test
