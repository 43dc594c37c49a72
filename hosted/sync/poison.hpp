// The poisoning results of the public locks, under their public names.
#pragma once

#include "base/fmt/builders.hpp"
#include "hosted/sys_common/poison.hpp"

namespace quon::sync {

using sys_common::poison::LockResult;
using sys_common::poison::PoisonError;
using sys_common::poison::TryLockError;
using sys_common::poison::TryLockResult;

// What the Debug form of a lock shows in place of data it cannot lock:
// "<locked>".
struct LockedPlaceholder {};

}  // namespace quon::sync

namespace quon::fmt {

template <>
struct Impl<sync::LockedPlaceholder, Debug> {
    static Result fmt(const sync::LockedPlaceholder&, Formatter& f);
};

namespace detail {

// The Debug form of a lock: `Name { data: .., poisoned: .. }`. `taken` is the
// outcome of a try-lock: the data shows through its guard when the lock could
// be had (poisoned or not), as `<locked>` otherwise.
template <class Taken>
Result debug_lock(Formatter& f, str name, const Taken& taken, bool poisoned) {
    DebugStruct d = f.debug_struct(name);
    if (taken.is_ok()) {
        d.field("data", *taken.value());
    } else if (taken.error().is_poisoned()) {
        d.field("data", *taken.error().poisoned().get_ref());
    } else {
        d.field("data", sync::LockedPlaceholder{});
    }
    d.field("poisoned", poisoned);
    return d.finish();
}

}  // namespace detail

}  // namespace quon::fmt
