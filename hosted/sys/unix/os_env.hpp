// The process environment: the lock every environment access of the library
// holds, reading, setting and removing one variable, and the snapshot of all
// of them.
//
// Names and values are any bytes but 0; nothing here assumes UTF-8. A name
// or value holding a 0 byte fails with the `InvalidInput` error "data
// provided contains a nul byte" before any call. The C library itself
// refuses an empty name and one holding '=' (`EINVAL`).
#pragma once

#include "base/core/types.hpp"
#include "base/iter/size_hint.hpp"
#include "base/option/option.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/io/error.hpp"
#include "hosted/sys_common/mutex.hpp"

namespace quon::sys::unix::os {

// Takes the process-wide environment lock `ENV_LOCK` and holds it until the
// guard ends. It is held only around the C library's environment calls and
// the copying of their results, never while code outside the library runs;
// it is not re-entrant. It cannot guard against code that calls the C
// library's environment functions directly.
[[nodiscard]] sys_common::StaticMutex::Guard env_lock();

// The value of `name`, copied under the lock; none when it is not set.
[[nodiscard]] io::Result<Option<ffi::OsString>> getenv(ffi::OsStr name);
// The value of `name`, a C string already; cannot fail.
[[nodiscard]] Option<ffi::OsString> getenv_c(const char* name);
// Sets `name` to `value`, replacing any value it had.
[[nodiscard]] io::Result<Unit> setenv(ffi::OsStr name, ffi::OsStr value);
// Removes `name`; removing a variable that is not set succeeds.
[[nodiscard]] io::Result<Unit> unsetenv(ffi::OsStr name);

// One environment entry, both parts copied.
struct EnvVar {
    ffi::OsString name;
    ffi::OsString value;
};

// The snapshot of the environment taken by `env()`, handed out front to back
// in the environment array's order. Later changes to the environment do not
// show.
class Env {
public:
    explicit Env(Vec<EnvVar>&& vars) : vars_(static_cast<Vec<EnvVar>&&>(vars)), next_(0) {}

    Option<EnvVar> next() {
        if (next_ == vars_.len()) return None;
        return Some(static_cast<EnvVar&&>(vars_[next_++]));
    }
    iter::SizeHint size_hint() const { return iter::exact_size(vars_.len() - next_); }

private:
    Vec<EnvVar> vars_;  // the entries before next_ have been moved out
    usize next_;
};

// Copies every entry of the environment array under the lock: an empty entry
// and one without '=' after its first byte are skipped; the name is the
// bytes before the first '=' at or after the second byte (so a name may
// begin with '='), the value the bytes after it. A null array gives an empty
// snapshot.
[[nodiscard]] Env env();

}  // namespace quon::sys::unix::os
