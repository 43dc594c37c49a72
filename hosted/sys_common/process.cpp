/*
 * Records set, remove and clear requests as a map from name to optional value, then replays them
 * over the parent's environment when a child's is wanted. An entry without a value means that the
 * inherited name is to be removed. clear() discards what was recorded before it, so its place
 * among the other calls matters.
 */
#include "hosted/sys_common/process.hpp"

#include "base/fmt/builders.hpp"
#include "hosted/env/vars.hpp"

namespace quon::sys_common::process {

using ::quon::process::EnvMap;
using ::quon::process::OptionalOsString;

void CommandEnv::maybe_saw_path(ffi::OsStr name) {
    // Nothing resets the flag, not even clear(), so it can be true while vars_ holds no PATH.
    if (!saw_path_ && name == ffi::OsStr("PATH")) saw_path_ = true;
}

void CommandEnv::set(ffi::OsStr name, ffi::OsStr value) {
    maybe_saw_path(name);
    (void)vars_.insert(ffi::OsString(name), OptionalOsString(ffi::OsString(value)));
}

void CommandEnv::remove(ffi::OsStr name) {
    maybe_saw_path(name);
    // Without clear_, the removal has to stay as a None entry, or capture() would let the parent's
    // value through.
    if (clear_) {
        (void)vars_.remove(ffi::OsString(name));
    } else {
        (void)vars_.insert(ffi::OsString(name), OptionalOsString(None));
    }
}

void CommandEnv::clear() {
    clear_ = true;
    vars_.clear();
}

EnvMap CommandEnv::capture() const {
    EnvMap result;
    if (!clear_) {
        env::VarsOs parent = env::vars_os();
        for (Option<env::VarOs> var = parent.next(); var.is_some(); var = parent.next())
            (void)result.insert(static_cast<ffi::OsString&&>(var.value().name),
                                OptionalOsString(static_cast<ffi::OsString&&>(var.value().value)));
    }
    // A parent of A=1, B=2 with changes A: None, C: 3 gives B=2, C=3.
    for (auto pair : vars_) {
        if (pair.value.is_some()) {
            (void)result.insert(ffi::OsString(pair.key), OptionalOsString(pair.value.value()));
        } else {
            (void)result.remove(pair.key);
        }
    }
    return result;
}

Option<EnvMap> CommandEnv::capture_if_changed() const {
    if (is_unchanged()) return None;
    return Some(capture());
}

}  // namespace quon::sys_common::process

namespace quon::fmt {

Result Impl<sys_common::process::CommandEnv, Debug>::fmt(const sys_common::process::CommandEnv& env,
                                                         Formatter& f) {
    const bool clear = env.is_cleared();
    const bool saw_path = env.saw_path();
    return f.debug_struct("CommandEnv")
        .field("clear", clear)
        .field("saw_path", saw_path)
        .field("vars", env.vars())
        .finish();
}

}  // namespace quon::fmt
