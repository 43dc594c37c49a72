// Spawning, exec and waiting.
#include <errno.h>
#include <signal.h>
#include <spawn.h>

#include "base/fmt/fmt.hpp"
#include "base/panicking/assert.hpp"
#include "base/slice/slice_debug.hpp"
#include "hosted/panic/catch_unwind.hpp"
#include "hosted/sys/unix/calls/env.hpp"
#include "hosted/sys/unix/calls/io.hpp"
#include "hosted/sys/unix/calls/process.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/compat/ns_environ.hpp"
#include "hosted/sys/unix/cvt.hpp"
#include "hosted/sys/unix/os_env.hpp"
#include "hosted/sys/unix/process/process_common.hpp"
#include "hosted/sys/unix/weak.hpp"
#include "hosted/sys_common/util.hpp"

namespace quon::sys::unix::process {

namespace {

// The exec-failure report: the error number, big-endian, then this footer.
constexpr u8 CLOEXEC_MSG_FOOTER[4] = {'N', 'O', 'E', 'X'};

// Looked up by name at run time, since not every system has this function; a null result sends a
// command with a directory to the fork path.
constinit Weak ADDCHDIR("posix_spawn_file_actions_addchdir_np");

[[gnu::cold]] io::Error nul_error() {
    return io::Error::new_(io::ErrorKind::InvalidInput, str("nul byte found in provided data"));
}

// A program name with a '/' is used as a path, without a search through `PATH`.
bool has_slash(const ffi::CString& program) {
    for (u8 b : program.as_bytes())
        if (b == '/') return true;
    return false;
}

// What the exec sequence needs, all prepared before any fork: the child
// allocates nothing of its own.
struct ExecPlan {
    // The pointers here borrow from the `Command`, the captured environment and the `ChildPipes`,
    // so all three must outlive the plan.
    const char* program;
    char* const* argv;
    char* const* envp;  // null: keep the current environment
    const ChildPipes* pipes;
    Option<u32> uid;
    Option<u32> gid;
    const char* cwd;  // null: no change
    Vec<Box<PreExec>>* closures;
    bool in_forked_child;
    int report_fd;  // the status pipe's write end in a forked child
};

// Signal state of the calling process, put back by a failed `exec()`.
struct SignalState {
    // The two flags record how far `do_exec` got, so that `restore` puts back only what was really
    // saved and never an unset field.
    sigset_t mask;
    sighandler_t sigpipe;
    bool saved_mask = false;
    bool saved_sigpipe = false;

    void restore() const {
        if (saved_sigpipe) (void)unix::signal(SIGPIPE, sigpipe);
        if (saved_mask) (void)unix::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    }
};

// Runs the callbacks in the order they were added and stops at the first error, which then
// prevents the exec.
io::Result<Unit> run_callbacks(Vec<Box<PreExec>>& closures) {
    for (usize i = 0; i < closures.len(); ++i) {
        io::Result<Unit> r = closures[i]->call();
        if (r.is_err()) return r;
    }
    return Ok();
}

[[noreturn]] void report_and_exit(int report_fd, const io::Error& failed);

// In a forked child, nothing may unwind out of the callbacks: it would run
// on as a copy of the parent's program. A panic and a C++ exception both
// count as an error without an OS number (reported as EINVAL). The child
// reports and ends inside the handler: leaving a handler that holds a panic
// would abort, and the library's own catch aborts on a C++ exception.
io::Result<Unit> run_callbacks_contained(Vec<Box<PreExec>>& closures, int report_fd) {
    try {
        return run_callbacks(closures);
    } catch (...) {
        report_and_exit(report_fd, io::Error(io::ErrorKind::Other));
    }
}

io::Error last_error() { return io::Error::last_os_error(); }

// Returns only with the error that stopped it.
io::Error do_exec(const ExecPlan& plan, SignalState* restore) {
    // The order of the steps matters: streams first, then group, user, directory, signals,
    // callbacks and at last the exec. On failure the earlier steps stay done, apart from the
    // signal state that `restore` records and the environment pointer.
    const ChildPipes& pipes = *plan.pipes;
    const i32 targets[3] = {pipes.stdin.fd(), pipes.stdout.fd(), pipes.stderr.fd()};
    for (i32 target = 0; target < 3; ++target) {
        const i32 fd = targets[target];
        // −1 stands for an inherited stream, whose descriptor is left as it is.
        if (fd < 0) continue;
        // The duplicate on `target` does not carry close-on-exec, so it survives the exec while
        // the flagged source closes.
        io::Result<int> r = cvt_r([&] { return unix::dup2(fd, target); });
        if (r.is_err()) return static_cast<io::Error&&>(r.error());
    }
    // The group has to change before the user: once root is given up, the process may no longer be
    // allowed to set it.
    if (plan.gid.is_some() && unix::setgid(plan.gid.value()) == -1) return last_error();
    if (plan.uid.is_some()) {
        // An unprivileged caller cannot drop groups it holds anyway; a root
        // caller that cannot would keep them under the new user id.
        if (unix::setgroups(0, nullptr) == -1 && ::geteuid() == 0) return last_error();
        if (unix::setuid(plan.uid.value()) == -1) return last_error();
    }
    // Comes after the identity change, so the new user's permissions decide whether the directory
    // can be entered. A relative program path with a '/' is then resolved from this directory.
    if (plan.cwd != nullptr && unix::chdir(plan.cwd) == -1) return last_error();

    sigset_t empty;
    sigemptyset(&empty);
    sigset_t* previous_mask = restore != nullptr ? &restore->mask : nullptr;
    // A blocked signal stays blocked across exec, so the mask is emptied for the new program. This
    // call returns its error number instead of setting `errno`, hence `from_raw_os_error`.
    if (const int r = unix::pthread_sigmask(SIG_SETMASK, &empty, previous_mask); r != 0)
        return io::Error::from_raw_os_error(r);
    if (restore != nullptr) restore->saved_mask = true;
    // An ignored signal stays ignored across exec, whereas a handler is reset. Setting the default
    // explicitly keeps a parent that ignores SIGPIPE from passing that on.
    const sighandler_t previous_sigpipe = unix::signal(SIGPIPE, SIG_DFL);
    if (previous_sigpipe == SIG_ERR) return last_error();
    if (restore != nullptr) {
        restore->sigpipe = previous_sigpipe;
        restore->saved_sigpipe = true;
    }

    // The callbacks see the final streams, identity, directory and signal state. Only a forked
    // child needs the contained form; in a plain `exec()` a panic may travel up to the caller.
    if (plan.closures->len() != 0) {
        io::Result<Unit> r =
            plan.in_forked_child ? run_callbacks_contained(*plan.closures, plan.report_fd) : run_callbacks(*plan.closures);
        if (r.is_err()) return static_cast<io::Error&&>(r.error());
    }

    // `execvp` takes no environment argument: it reads `PATH` from the process's environment
    // pointer and hands that environment on. The pointer is therefore swapped for the call, and
    // the callers hold `env_lock` around the swap or are alone in a forked child.
    char*** environ = compat::_NSGetEnviron();
    char** const previous_environ = *environ;
    if (plan.envp != nullptr) *environ = const_cast<char**>(plan.envp);
    (void)unix::execvp(plan.program, plan.argv);
    // `errno` is read at once, before another call can change it. Reaching this line already means
    // that the exec failed.
    io::Error failed = last_error();
    *environ = previous_environ;
    // The old pointer is back by now, because after a failed `exec()` the process goes on and
    // `envp` points into an array that is about to be destroyed.
    return failed;
}

void report_and_exit(int report_fd, const io::Error& failed) {
    const Option<i32> os = failed.raw_os_error();
    // An error without an OS number, such as one made by a callback, is sent as EINVAL, because
    // the report has room only for a number.
    const u32 code = static_cast<u32>(os.is_some() ? os.value() : EINVAL);
    // ENOENT, number 2 on Unix systems, is sent as 0, 0, 0, 2, 'N', 'O', 'E', 'X'.
    // `read_exec_report` takes the same layout apart, so the two must change together.
    const u8 bytes[8] = {static_cast<u8>(code >> 24), static_cast<u8>(code >> 16), static_cast<u8>(code >> 8),
                         static_cast<u8>(code),       CLOEXEC_MSG_FOOTER[0],      CLOEXEC_MSG_FOOTER[1],
                         CLOEXEC_MSG_FOOTER[2],       CLOEXEC_MSG_FOOTER[3]};
    // A partial write counts as a failure too. The parent could not make sense of the report, so
    // the child aborts instead of exiting normally.
    if (unix::write(report_fd, bytes, sizeof bytes) != static_cast<isize>(sizeof bytes))
        sys_common::util::abort(fmt::format_args<"assertion failed: output.write(&bytes).is_ok()">());
    unix::exit_now(1);
}

// `do_exec` returns only on failure, so whatever comes back is reported. No signal state is kept,
// because this process ends here.
[[noreturn]] void child_after_fork(const ExecPlan& plan) { report_and_exit(plan.report_fd, do_exec(plan, nullptr)); }

// Reaps a child whose exec failed. With SIGCHLD ignored the system has
// reaped it already (ECHILD).
void reap(Process& process) {
    // Waiting collects the child's status, so that a failed start leaves no zombie behind.
    io::Result<ExitStatus> r = process.wait();
    if (r.is_err() && r.error().raw_os_error() != Option<i32>(Some(ECHILD)))
        panicking::panic("wait() should either return Ok or panic");
}

// Destroys the spawn objects on every path.
struct SpawnObjects {
    // `attr` and `actions` may be destroyed only after a successful init, which the flags record;
    // an early return in `posix_spawn` thus cleans up just what exists.
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    bool attr_made = false;
    bool actions_made = false;

    ~SpawnObjects() {
        if (actions_made) (void)unix::posix_spawn_file_actions_destroy(&actions);
        if (attr_made) (void)unix::posix_spawnattr_destroy(&attr);
    }
};

// Describes the same set-up as `do_exec`, but as data for the system to apply. These functions
// return the error number directly and do not report through `errno`. `addchdir` may be null only
// when the plan has no directory.
io::Result<pid_t> posix_spawn(const ExecPlan& plan, AddchdirFn addchdir) {
    SpawnObjects objects;
    if (int r = unix::posix_spawnattr_init(&objects.attr); r != 0) return Err(io::Error::from_raw_os_error(r));
    objects.attr_made = true;
    if (int r = unix::posix_spawn_file_actions_init(&objects.actions); r != 0)
        return Err(io::Error::from_raw_os_error(r));
    objects.actions_made = true;

    const ChildPipes& pipes = *plan.pipes;
    const i32 targets[3] = {pipes.stdin.fd(), pipes.stdout.fd(), pipes.stderr.fd()};
    for (i32 target = 0; target < 3; ++target) {
        if (targets[target] < 0) continue;
        // Actions run in the child in the order they are added, so the streams are in place before
        // the directory changes.
        if (int r = unix::posix_spawn_file_actions_adddup2(&objects.actions, targets[target], target); r != 0)
            return Err(io::Error::from_raw_os_error(r));
    }
    if (plan.cwd != nullptr) {
        if (int r = unix::posix_spawn_file_actions_addchdir(addchdir, &objects.actions, plan.cwd); r != 0)
            return Err(io::Error::from_raw_os_error(r));
    }
    sigset_t set;
    // One set serves twice: empty it is the child's signal mask, and with SIGPIPE added it lists
    // the signals to reset to their default.
    sigemptyset(&set);
    if (int r = unix::posix_spawnattr_setsigmask(&objects.attr, &set); r != 0)
        return Err(io::Error::from_raw_os_error(r));
    sigaddset(&set, SIGPIPE);
    if (int r = unix::posix_spawnattr_setsigdefault(&objects.attr, &set); r != 0)
        return Err(io::Error::from_raw_os_error(r));
    // Without these flags the mask and the default set stored above would be ignored.
    if (int r = unix::posix_spawnattr_setflags(&objects.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        r != 0)
        return Err(io::Error::from_raw_os_error(r));

    pid_t pid = 0;
    // Held until the function returns, so the environment pointer read on the next line stays
    // valid against changes made under the same lock while the child is started.
    sys_common::StaticMutex::Guard lock = os::env_lock();
    char* const* envp = plan.envp != nullptr ? plan.envp : *compat::_NSGetEnviron();
    if (int r = unix::posix_spawnp(&pid, plan.program, &objects.actions, &objects.attr, plan.argv, envp); r != 0)
        return Err(io::Error::from_raw_os_error(r));
    return Ok(pid);
}

[[noreturn, gnu::cold]] void bad_footer(const u8 (&bytes)[8]) {
    const Slice<const u8> expected(CLOEXEC_MSG_FOOTER, 4);
    const Slice<const u8> found(bytes + 4, 4);
    const Slice<const u8> all(bytes, 8);
    QUON_PANIC("assertion failed: `(left == right)`\n  left: `{:?}`,\n right: `{:?}`: Validation on the CLOEXEC "
               "pipe failed: {:?}",
               expected, found, all);
}

// Reads the child's report: none when its exec succeeded.
io::Result<Unit> read_exec_report(Process& process, const AnonPipe& report) {
    u8 bytes[8];
    // Blocks until the child either execs or reports. A successful exec closes the write end and
    // gives 0 bytes; a failed one gives 8. The parent must have closed its own write end first, or
    // the end of the stream would never come.
    io::Result<usize> got = retry_interrupted([&] { return report.read(Slice<u8>(bytes, 8)); });
    if (got.is_err()) {
        reap(process);
        QUON_PANIC("the CLOEXEC pipe failed: {:?}", got.error());
    }
    if (got.value() == 0) return Ok();
    // A pipe write this small is atomic, so a proper report arrives whole and one read is enough.
    if (got.value() != 8) {
        reap(process);
        panicking::panic("short read on the CLOEXEC pipe");
    }
    const bool footer_ok = bytes[4] == CLOEXEC_MSG_FOOTER[0] && bytes[5] == CLOEXEC_MSG_FOOTER[1] &&
                           bytes[6] == CLOEXEC_MSG_FOOTER[2] && bytes[7] == CLOEXEC_MSG_FOOTER[3];
    // Reaped before the footer is judged, so that the panic in `bad_footer` leaves no zombie
    // either.
    reap(process);
    if (!footer_ok) bad_footer(bytes);
    // Rebuilds the number from the high byte down: 0, 0, 0, 13 gives 13. The casts through `u32`
    // carry the bit pattern of the `i32` unchanged.
    const u32 code = (u32{bytes[0]} << 24) | (u32{bytes[1]} << 16) | (u32{bytes[2]} << 8) | u32{bytes[3]};
    return Err(io::Error::from_raw_os_error(static_cast<i32>(code)));
}

}  // namespace

// A friend of `Command`, so that the private fields can be read here without exposing them to
// other code.
struct ExecContext {
    static ExecPlan plan(Command& c, const Option<CStringArray>& envp, const ChildPipes& pipes, bool forked,
                         int report_fd = -1) {
        // An absent environment or directory becomes null, which the code using the plan takes as
        // "leave unchanged". `report_fd` stays −1 unless a child is forked.
        return ExecPlan{c.program_.as_ptr(),
                        const_cast<char* const*>(c.argv_.as_slice().data()),
                        envp.is_some() ? envp.value().as_ptr() : nullptr,
                        &pipes,
                        c.uid_,
                        c.gid_,
                        c.cwd_.is_some() ? c.cwd_.value().as_ptr() : nullptr,
                        &c.closures_,
                        forked,
                        report_fd};
    }
    // The spawn function to use, or none when the fork path is needed.
    static Option<AddchdirFn> posix_spawn_applies(const Command& c, AddchdirFn& addchdir) {
        // The spawn attributes set up in this code cover neither an identity change nor callbacks,
        // so both require the fork path.
        if (c.uid_.is_some() || c.gid_.is_some()) return None;
        // `posix_spawnp` would search the parent's `PATH`, not the changed one. With a '/' in the
        // program there is no search, so the change does not matter.
        if (c.env_.have_changed_path() && !has_slash(c.program_)) return None;
        if (c.closures_.len() != 0) return None;
        addchdir = nullptr;
        if (c.cwd_.is_some()) {
            addchdir = ADDCHDIR.get<AddchdirFn>();
            if (addchdir == nullptr) return None;
        }
        // Without a directory this is a present option holding a null function, so callers must
        // test the option and not the pointer.
        return Some(addchdir);
    }
};

io::Result<Spawned> Command::spawn(Stdio::Kind default_io, bool needs_stdin) {
    Option<CStringArray> envp = capture_env();
    // Tested after `capture_env`, which may set the flag, and before `setup_io`, so no pipe or
    // null device is opened for a command that cannot run.
    if (saw_nul_) return Err(nul_error());
    StdioPipes ours;
    io::Result<ChildPipes> child = setup_io(ours, default_io, needs_stdin);
    if (child.is_err()) return Err(static_cast<io::Error&&>(child.error()));
    // `child` owns the descriptors made for the child; leaving this function closes the parent's
    // copies. Without that, a parent reading a piped output would never see its end.
    ChildPipes& theirs = child.value();

    AddchdirFn addchdir = nullptr;
    if (ExecContext::posix_spawn_applies(*this, addchdir).is_some()) {
        // No status pipe is needed on this path: a failure the system detects comes back as the
        // return value.
        io::Result<pid_t> pid = posix_spawn(ExecContext::plan(*this, envp, theirs, false), addchdir);
        if (pid.is_err()) return Err(static_cast<io::Error&&>(pid.error()));
        return Ok(Spawned{Process(pid.value()), static_cast<StdioPipes&&>(ours)});
    }

    // Both ends are close-on-exec, which is what turns a successful exec into an end of stream for
    // the parent.
    io::Result<PipePair> report = anon_pipe();
    if (report.is_err()) return Err(static_cast<io::Error&&>(report.error()));
    const ExecPlan plan = ExecContext::plan(*this, envp, theirs, true, report.value().write.fd().raw());
    pid_t pid;
    {
        // Forking under the lock means the child's copy of the environment is not caught halfway
        // through a change by another thread holding it. The guard's scope ends in both processes,
        // so each releases its own copy.
        sys_common::StaticMutex::Guard lock = os::env_lock();
        pid = unix::fork();
    }
    if (pid == -1) return Err(last_error());
    if (pid == 0) {
        (void)unix::close(report.value().read.fd().raw());
        // Never returns, so the child cannot run on into the parent's code below.
        child_after_fork(plan);
    }
    { AnonPipe doomed = static_cast<AnonPipe&&>(report.value().write); }
    Process process(pid);
    io::Result<Unit> exec = read_exec_report(process, report.value().read);
    // The child has been reaped by now, so dropping `process` loses nothing. The parent's pipe
    // ends in `ours` close on this return.
    if (exec.is_err()) return Err(static_cast<io::Error&&>(exec.error()));
    return Ok(Spawned{static_cast<Process&&>(process), static_cast<StdioPipes&&>(ours)});
}

// Runs the exec steps in the calling process itself. Changes to its streams, user, group or
// directory remain after a failure; only the signal state and the environment pointer are put
// back.
io::Error Command::exec(Stdio::Kind default_io) {
    Option<CStringArray> envp = capture_env();
    if (saw_nul_) return nul_error();
    StdioPipes ours;
    io::Result<ChildPipes> child = setup_io(ours, default_io, true);
    if (child.is_err()) return static_cast<io::Error&&>(child.error());
    SignalState previous;
    // The lambda limits the lock to `do_exec`, so it is released before the signal state is
    // restored. It is held during the callbacks as well, so a callback must not wait for it.
    io::Error failed = [&] {
        sys_common::StaticMutex::Guard lock = os::env_lock();
        return do_exec(ExecContext::plan(*this, envp, child.value(), false), &previous);
    }();
    previous.restore();
    return failed;
}

io::Result<Unit> Process::kill() {
    // Once the status is collected the system may give the same pid to another process, which the
    // signal would then hit.
    if (status_.is_some())
        return Err(io::Error::new_(io::ErrorKind::InvalidInput, str("invalid argument: can't kill an exited process")));
    io::Result<int> r = cvt_check(unix::kill(pid_, SIGKILL));
    if (r.is_err()) return Err(static_cast<io::Error&&>(r.error()));
    return Ok();
}

io::Result<ExitStatus> Process::wait() {
    // A child can be waited for only once; later calls, also after a successful `try_wait`, answer
    // from the cached status.
    if (status_.is_some()) return Ok(status_.value());
    int status = 0;
    io::Result<pid_t> r = cvt_r([&] { return unix::waitpid(pid_, &status, 0); });
    if (r.is_err()) return Err(static_cast<io::Error&&>(r.error()));
    status_ = Some(ExitStatus(status));
    return Ok(ExitStatus(status));
}

io::Result<Option<ExitStatus>> Process::try_wait() {
    if (status_.is_some()) return Ok(Some(status_.value()));
    int status = 0;
    // With WNOHANG the call does not block, so the retrying `cvt_r` is not used.
    io::Result<pid_t> r = cvt_check(unix::waitpid(pid_, &status, WNOHANG));
    if (r.is_err()) return Err(static_cast<io::Error&&>(r.error()));
    // 0 means the child exists but has not ended. Nothing is cached, so the next call asks again.
    if (r.value() == 0) return Ok(Option<ExitStatus>(None));
    status_ = Some(ExitStatus(status));
    return Ok(Some(ExitStatus(status)));
}

}  // namespace quon::sys::unix::process
