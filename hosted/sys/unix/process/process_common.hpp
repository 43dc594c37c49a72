// The platform command: what a child is to run and with which environment,
// directory, identity, streams and callbacks, plus the spawning and waiting
// primitives built on it.
//
// Building never fails: a text holding a 0 byte is replaced by the
// placeholder "<string-with-nul>" and remembered, and every later spawn or
// exec fails with `InvalidInput` "nul byte found in provided data" before
// any process is started.
//
// Two ways to start a child:
// - `posix_spawnp`, whenever the command asks for nothing else: no user or
//   group change, no callbacks, a directory change only when the system has
//   the file action for it, and an unchanged search path or a program path
//   with a `/`. It searches the parent's `PATH`, and an executable text file
//   without "#!" fails with ENOEXEC.
// - `fork` and `execvp` otherwise. `execvp` searches the `PATH` of the
//   child's environment (the system's default directories when it has none)
//   and runs an executable text file without "#!" through /bin/sh. An exec
//   failure in the child reaches the parent as 8 bytes on a close-on-exec
//   pipe: the error number, big-endian, then "NOEX".
#pragma once

#include <sys/types.h>

#include "base/core/types.hpp"
#include "base/fmt/fmt.hpp"
#include "base/option/option_debug.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"
#include "heap/alloc/heap_object.hpp"
#include "heap/boxed/box.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/ffi/c_str.hpp"
#include "hosted/ffi/os_str.hpp"
#include "hosted/io/error.hpp"
#include "hosted/process/env_map.hpp"
#include "hosted/sys/unix/fd.hpp"
#include "hosted/sys/unix/pipe.hpp"
#include "hosted/sys_common/process.hpp"

namespace quon::sys::unix::process {

// A stream choice of the command.
class Stdio {
public:
    enum class Kind : u8 { Inherit, Null, MakePipe, Fd };

    static Stdio inherit() { return Stdio(Kind::Inherit); }
    static Stdio null() { return Stdio(Kind::Null); }
    static Stdio make_pipe() { return Stdio(Kind::MakePipe); }
    static Stdio fd(FileDesc&& fd) { return Stdio(static_cast<FileDesc&&>(fd)); }

    Stdio(Stdio&&) = default;
    Stdio& operator=(Stdio&&) = default;

    Kind kind() const { return kind_; }
    // The descriptor of an `Fd` choice.
    const FileDesc& owned() const { return fd_.value(); }

private:
    explicit Stdio(Kind kind) : kind_(kind), fd_(None) {}
    explicit Stdio(FileDesc&& fd) : kind_(Kind::Fd), fd_(Some(static_cast<FileDesc&&>(fd))) {}

    Kind kind_;
    Option<FileDesc> fd_;
};

// What the child receives for one stream.
class ChildStdio {
public:
    enum class Kind : u8 { Inherit, Explicit, Owned };

    static ChildStdio inherit() { return ChildStdio(Kind::Inherit, -1, None); }
    // A descriptor the parent keeps owning.
    static ChildStdio explicit_(i32 fd) { return ChildStdio(Kind::Explicit, fd, None); }
    // Made for the child; closed in the parent once the child is started.
    static ChildStdio owned(FileDesc&& fd) {
        const i32 raw = fd.raw();
        return ChildStdio(Kind::Owned, raw, Some(static_cast<FileDesc&&>(fd)));
    }

    ChildStdio(ChildStdio&&) = default;
    ChildStdio& operator=(ChildStdio&&) = default;

    Kind kind() const { return kind_; }
    // The descriptor to put in place, or −1 to inherit.
    i32 fd() const { return raw_; }
    // Closes an owned descriptor.
    void close_owned() { owned_ = None; }

private:
    ChildStdio(Kind kind, i32 raw, Option<FileDesc>&& owned)
        : kind_(kind), raw_(raw), owned_(static_cast<Option<FileDesc>&&>(owned)) {}

    Kind kind_;
    i32 raw_;
    Option<FileDesc> owned_;
};

// The parent's ends of the piped streams.
struct StdioPipes {
    Option<AnonPipe> stdin;
    Option<AnonPipe> stdout;
    Option<AnonPipe> stderr;
};

// The child's side of the three streams.
struct ChildPipes {
    ChildStdio stdin;
    ChildStdio stdout;
    ChildStdio stderr;

    void close_owned() {
        stdin.close_owned();
        stdout.close_owned();
        stderr.close_owned();
    }
};

// C strings and their null-terminated pointer array.
class CStringArray {
public:
    CStringArray() { ptrs_.push(nullptr); }
    explicit CStringArray(usize capacity);
    CStringArray(CStringArray&&) = default;
    CStringArray& operator=(CStringArray&&) = default;

    void push(ffi::CString&& item);
    char* const* as_ptr() const { return const_cast<char* const*>(ptrs_.as_slice().data()); }
    usize len() const { return items_.len(); }

private:
    Vec<ffi::CString> items_;
    Vec<const char*> ptrs_;  // into items_, then null
};

// The raw status word of `waitpid`.
class ExitStatus {
public:
    constexpr explicit ExitStatus(i32 raw) : raw_(raw) {}

    bool success() const { return (raw_ & 0x7f) == 0 && (raw_ >> 8) == 0; }
    Option<i32> code() const { return (raw_ & 0x7f) == 0 ? Option<i32>(Some(raw_ >> 8)) : Option<i32>(None); }
    Option<i32> signal() const { return (raw_ & 0x7f) != 0 ? Option<i32>(Some(raw_ & 0x7f)) : Option<i32>(None); }
    i32 raw() const { return raw_; }

    friend bool operator==(ExitStatus a, ExitStatus b) { return a.raw_ == b.raw_; }

private:
    i32 raw_;
};

// A started child.
class Process {
public:
    explicit Process(pid_t pid) : pid_(pid), status_(None) {}

    u32 id() const { return static_cast<u32>(pid_); }
    // Kills with SIGKILL; refuses once a status was collected.
    [[nodiscard]] io::Result<Unit> kill();
    // Waits for the end (EINTR retried); the status is cached.
    [[nodiscard]] io::Result<ExitStatus> wait();
    // One look without blocking: none while it runs.
    [[nodiscard]] io::Result<Option<ExitStatus>> try_wait();

private:
    pid_t pid_;
    Option<ExitStatus> status_;
};

// A callback run in the child between fork and exec.
class PreExec : public alloc::HeapObject {
public:
    virtual ~PreExec() = default;
    virtual io::Result<Unit> call() = 0;
};

template <class F>
class PreExecFn final : public PreExec {
public:
    template <class G>
    explicit PreExecFn(G&& f) : f_(static_cast<G&&>(f)) {}
    io::Result<Unit> call() override { return f_(); }

private:
    F f_;
};

struct Spawned;

class Command {
public:
    explicit Command(ffi::OsStr program);
    Command(Command&&) = default;
    Command& operator=(Command&&) = default;

    void arg(ffi::OsStr arg);
    void arg0(ffi::OsStr arg);
    sys_common::process::CommandEnv& env_mut() { return env_; }
    const sys_common::process::CommandEnv& env() const { return env_; }
    void cwd(ffi::OsStr dir);
    void uid(u32 id) { uid_ = Some(id); }
    void gid(u32 id) { gid_ = Some(id); }
    void pre_exec(Box<PreExec>&& f) { closures_.push(static_cast<Box<PreExec>&&>(f)); }
    void stdin(Stdio&& s) { stdin_ = Some(static_cast<Stdio&&>(s)); }
    void stdout(Stdio&& s) { stdout_ = Some(static_cast<Stdio&&>(s)); }
    void stderr(Stdio&& s) { stderr_ = Some(static_cast<Stdio&&>(s)); }

    const ffi::CString& get_program() const { return program_; }
    Slice<const ffi::CString> get_argv() const { return args_.as_slice(); }
    const Option<ffi::CString>& get_cwd() const { return cwd_; }
    bool saw_nul() const { return saw_nul_; }

    // Starts the child; unset streams take `default_io`, stdin too when
    // `needs_stdin`, else the null device.
    [[nodiscard]] io::Result<Spawned> spawn(Stdio::Kind default_io, bool needs_stdin);
    // Replaces this process; returns only the error.
    [[nodiscard]] io::Error exec(Stdio::Kind default_io);

private:
    friend struct ExecContext;
    ffi::CString os2c(ffi::OsStr s);
    io::Result<ChildPipes> setup_io(StdioPipes& ours, Stdio::Kind default_io, bool needs_stdin) const;
    Option<CStringArray> capture_env();

    ffi::CString program_;
    Vec<ffi::CString> args_;
    Vec<const char*> argv_;  // into args_, then null
    sys_common::process::CommandEnv env_;
    Option<ffi::CString> cwd_;
    Option<u32> uid_;
    Option<u32> gid_;
    bool saw_nul_;
    Vec<Box<PreExec>> closures_;
    Option<Stdio> stdin_;
    Option<Stdio> stdout_;
    Option<Stdio> stderr_;
};

struct Spawned {
    Process process;
    StdioPipes pipes;
};

}  // namespace quon::sys::unix::process

namespace quon::fmt {

// [program] "arg0" "arg1" ...
template <>
struct Impl<sys::unix::process::Command, Debug> {
    static Result fmt(const sys::unix::process::Command& c, Formatter& f);
};
// ExitStatus(3)
template <>
struct Impl<sys::unix::process::ExitStatus, Debug> {
    static Result fmt(const sys::unix::process::ExitStatus& s, Formatter& f) {
        const i32 raw = s.raw();
        return f.debug_tuple("ExitStatus").field(raw).finish();
    }
};

}  // namespace quon::fmt
