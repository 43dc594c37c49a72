// Building and running child processes.
//
//     process::Output out = process::Command::new_("ls").arg("-l").output().unwrap();
//
// Every builder call succeeds; a 0 byte in any text fails the later
// `spawn`, `output`, `status` or `exec` with `InvalidInput` "nul byte found
// in provided data", before any process starts. A command may be run any
// number of times.
//
// Which start is used, and what differs between them, is described in
// sys/unix/process/process_common.hpp: in short, a changed `PATH` (or
// `env_clear`) with a bare program name, a user or group change, or a
// `pre_exec` callback runs the command through fork and exec, which
// searches the child's own `PATH` and runs an executable text file without
// "#!" through /bin/sh; otherwise the system's spawn call runs it, which
// searches the parent's `PATH` and fails such a file with ENOEXEC.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/fmt.hpp"
#include "base/option/option_debug.hpp"
#include "base/option/option.hpp"
#include "hosted/env/as_os_str.hpp"
#include "hosted/fs/file.hpp"
#include "hosted/io/error.hpp"
#include "hosted/path/path.hpp"
#include "hosted/process/child.hpp"
#include "hosted/process/exit_status.hpp"
#include "hosted/sys/unix/process/process_common.hpp"

namespace quon::process {

// A stream choice for a child.
class Stdio {
public:
    static Stdio inherit() { return Stdio(sys::unix::process::Stdio::inherit()); }
    static Stdio null() { return Stdio(sys::unix::process::Stdio::null()); }
    static Stdio piped() { return Stdio(sys::unix::process::Stdio::make_pipe()); }
    // The child gets this file (it is closed in the parent when the choice is
    // replaced or the command ends).
    static Stdio from(fs::File&& file) { return from_raw_fd(static_cast<fs::File&&>(file).into_raw_fd()); }
    // Takes ownership of `fd`; −1 panics with the descriptor assertion.
    static Stdio from_raw_fd(i32 fd, Location loc = Location::caller()) {
        return Stdio(sys::unix::process::Stdio::fd(sys::unix::FileDesc(fd, loc)));
    }

    Stdio(Stdio&&) = default;
    Stdio& operator=(Stdio&&) = default;

    sys::unix::process::Stdio into_inner() && { return static_cast<sys::unix::process::Stdio&&>(inner_); }

private:
    explicit Stdio(sys::unix::process::Stdio&& inner) : inner_(static_cast<sys::unix::process::Stdio&&>(inner)) {}
    sys::unix::process::Stdio inner_;
};

// Any text a command takes: what `env::AsOsStr` takes, and C strings.
class OsArg {
public:
    OsArg(env::AsOsStr s) : inner_(s.get()) {}  // NOLINT: implicit by design
    OsArg(ffi::OsStr s) : inner_(s) {}          // NOLINT
    OsArg(str s) : inner_(s) {}                 // NOLINT
    OsArg(const ffi::OsString& s) : inner_(s.as_os_str()) {}  // NOLINT
    OsArg(const String& s) : inner_(s.as_str()) {}            // NOLINT
    OsArg(path::Path p) : inner_(p.as_os_str()) {}            // NOLINT
    template <usize N>
    OsArg(const char (&literal)[N]) : inner_(str(literal)) {}  // NOLINT
    template <class C>
        requires std::is_same_v<C, const char*> || std::is_same_v<C, char*>
    OsArg(C s) : inner_(ffi::OsStr::from_bytes(Slice<const u8>(reinterpret_cast<const u8*>(s), __builtin_strlen(s)))) {}  // NOLINT

    ffi::OsStr get() const { return inner_; }

private:
    ffi::OsStr inner_;
};

// The arguments after argument 0, as given.
struct CommandArgs {
    Slice<const ffi::CString> inner;
    usize len() const { return inner.len(); }
    ffi::OsStr operator[](usize i) const { return ffi::OsStr::from_bytes(inner[i].as_bytes()); }
};

struct CommandEnvEntry {
    ffi::OsStr name;
    Option<ffi::OsStr> value;  // none: removed
};

// The recorded environment changes in name order.
struct CommandEnvs {
    const EnvMap* iter;
    usize len() const { return iter->len(); }
    Vec<CommandEnvEntry> collect() const;
};

class Command {
public:
    static Command new_(OsArg program) { return Command(program.get()); }
    Command(Command&&) = default;
    Command& operator=(Command&&) = default;

    Command& arg(OsArg a) { inner_.arg(a.get()); return *this; }
    template <class Args>
    Command& args(const Args& all) {
        for (const auto& a : all) arg(a);
        return *this;
    }
    // What the child sees as its argument 0; the program run is unchanged.
    Command& arg0(OsArg a) { inner_.arg0(a.get()); return *this; }
    Command& env(OsArg name, OsArg value) { inner_.env_mut().set(name.get(), value.get()); return *this; }
    Command& env_remove(OsArg name) { inner_.env_mut().remove(name.get()); return *this; }
    Command& env_clear() { inner_.env_mut().clear(); return *this; }
    Command& current_dir(OsArg dir) { inner_.cwd(dir.get()); return *this; }
    Command& uid(u32 id) { inner_.uid(id); return *this; }
    Command& gid(u32 id) { inner_.gid(id); return *this; }
    // Runs `f` in the child between fork and exec, after the streams, the
    // identity, the directory and the signal state are set up; an error stops
    // the spawn with that error. Forces the fork path. Only async-signal-safe
    // work is sound there when the parent has other threads. A panic or
    // exception leaving `f` is caught in the child and fails the spawn with
    // EINVAL (in `exec`, which does not fork, it propagates).
    template <class F>
    Command& pre_exec(F&& f) {
        using Fn = sys::unix::process::PreExecFn<std::decay_t<F>>;
        inner_.pre_exec(Box<sys::unix::process::PreExec>(Box<Fn>::make(static_cast<F&&>(f))));
        return *this;
    }
    Command& stdin(Stdio cfg) { inner_.stdin(static_cast<Stdio&&>(cfg).into_inner()); return *this; }
    Command& stdout(Stdio cfg) { inner_.stdout(static_cast<Stdio&&>(cfg).into_inner()); return *this; }
    Command& stderr(Stdio cfg) { inner_.stderr(static_cast<Stdio&&>(cfg).into_inner()); return *this; }

    [[nodiscard]] io::Result<Child> spawn();
    [[nodiscard]] io::Result<Output> output();
    [[nodiscard]] io::Result<ExitStatus> status();
    // Replaces this process with the command; returns only on failure.
    [[nodiscard]] io::Error exec();

    ffi::OsStr get_program() const { return ffi::OsStr::from_bytes(inner_.get_program().as_bytes()); }
    CommandArgs get_args() const { return CommandArgs{inner_.get_argv().slice_unchecked(1, inner_.get_argv().len())}; }
    CommandEnvs get_envs() const { return CommandEnvs{&inner_.env().vars()}; }
    Option<path::Path> get_current_dir() const {
        if (inner_.get_cwd().is_none()) return None;
        return Some(path::Path(ffi::OsStr::from_bytes(inner_.get_cwd().value().as_bytes())));
    }

    const sys::unix::process::Command& as_inner() const { return inner_; }

private:
    explicit Command(ffi::OsStr program) : inner_(program) {}
    sys::unix::process::Command inner_;
};

}  // namespace quon::process

namespace quon::fmt {

template <>
struct Impl<process::Command, Debug> {
    static Result fmt(const process::Command& c, Formatter& f) {
        return Impl<sys::unix::process::Command, Debug>::fmt(c.as_inner(), f);
    }
};
template <>
struct Impl<process::Stdio, Debug> {
    static Result fmt(const process::Stdio&, Formatter& f) { return f.pad("Stdio { .. }"); }
};
// CommandArgs { inner: ["a", "b"] }
template <>
struct Impl<process::CommandArgs, Debug> {
    static Result fmt(const process::CommandArgs& a, Formatter& f);
};
// CommandEnvs { iter: ... }
template <>
struct Impl<process::CommandEnvs, Debug> {
    static Result fmt(const process::CommandEnvs& e, Formatter& f);
};

}  // namespace quon::fmt
