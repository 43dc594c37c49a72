// The environment changes a command records, and the environment a child
// gets from them.
//
// Names compare byte for byte, so only a change named exactly `PATH` counts
// as a change of the search path.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/fmt.hpp"
#include "base/option/option_debug.hpp"
#include "base/option/option.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/process/env_map.hpp"

namespace quon::sys_common::process {

class CommandEnv {
public:
    CommandEnv() = default;
    CommandEnv(CommandEnv&&) = default;
    CommandEnv& operator=(CommandEnv&&) = default;

    // Records name → value, replacing an earlier change of that name.
    void set(ffi::OsStr name, ffi::OsStr value);
    // Records a removal; after `clear` the name is only dropped from the map,
    // since the child starts without it anyway.
    void remove(ffi::OsStr name);
    // The child starts from an empty environment; earlier changes are gone.
    void clear();

    bool is_cleared() const { return clear_; }
    bool saw_path() const { return saw_path_; }
    // Whether the child's search path may differ from the parent's.
    bool have_changed_path() const { return saw_path_ || clear_; }
    bool is_unchanged() const { return !clear_ && vars_.is_empty(); }
    const ::quon::process::EnvMap& vars() const { return vars_; }

    // The child's whole environment in name order, or none when nothing
    // changed (the child then gets the parent's at spawn time). The parent's
    // snapshot is taken under the environment lock.
    [[nodiscard]] Option<::quon::process::EnvMap> capture_if_changed() const;
    [[nodiscard]] ::quon::process::EnvMap capture() const;

private:
    void maybe_saw_path(ffi::OsStr name);

    bool clear_ = false;
    bool saw_path_ = false;
    ::quon::process::EnvMap vars_;
};

}  // namespace quon::sys_common::process

namespace quon::fmt {

// CommandEnv { clear: false, saw_path: true, vars: {"PATH": Some("/bin")} }
template <>
struct Impl<sys_common::process::CommandEnv, Debug> {
    static Result fmt(const sys_common::process::CommandEnv& env, Formatter& f);
};

}  // namespace quon::fmt
