// The poisoning results of the public locks, under their public names.
#pragma once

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

}  // namespace quon::fmt
