// Thin wrappers over the process calls: pipes, fork and exec, identity
// changes, signal masks and dispositions, waiting and signalling, the spawn
// attribute and file-action calls, and the process ids.
//
// Each passes through the fault seam first. Calls that report through
// `errno` return −1 with `errno` set (an injected failure sets it to the
// injected value without reaching the system); calls that return their own
// code (the spawn family, `pthread_sigmask`) return the injected value. A
// forked child inherits the calling thread's plan, so a test can make calls
// fail inside the child. The seam is async-signal-safe, and so are these
// wrappers where the call is: the child between fork and exec uses them.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/core/types.hpp"
#include "hosted/sys/unix/compat/error.hpp"
#include "hosted/sys/unix/fault.hpp"

namespace quon::sys::unix {

namespace detail {
[[gnu::cold]] inline int injected_errno(i32 error) {
    *compat::__error() = error;
    return -1;
}
}  // namespace detail

#define QUON_PROCESS_SEAM(call, ...)                                                                     \
    do {                                                                                                 \
        if (fault::Verdict v = fault::before(fault::Call::call __VA_OPT__(, ) __VA_ARGS__); v.error != 0) \
            [[unlikely]]                                                                                 \
            return detail::injected_errno(v.error);                                                      \
    } while (0)

// Both ends close-on-exec from the start. The flags are recorded.
inline int pipe2(int fds[2], int flags) {
    QUON_PROCESS_SEAM(Pipe2, static_cast<u64>(static_cast<u32>(flags)));
    return ::pipe2(fds, flags);
}

// The child's id, 0 in the child, or −1.
inline pid_t fork() {
    QUON_PROCESS_SEAM(Fork);
    return ::fork();
}

// Returns only on failure (−1).
inline int execvp(const char* program, char* const* argv) {
    QUON_PROCESS_SEAM(Execvp);
    return ::execvp(program, argv);
}

// Ends the process through the C library: thread-local destructors of the
// calling thread, then the `atexit` handlers, then the streams.
[[noreturn]] inline void exit(int code) { ::exit(code); }

// Ends the process at once: no exit callbacks, no flushing.
[[noreturn]] inline void exit_now(int code) { ::_exit(code); }

// The target descriptor is recorded.
inline int dup2(int from, int to) {
    QUON_PROCESS_SEAM(Dup2, static_cast<u64>(to));
    return ::dup2(from, to);
}

// The identifier is recorded.
inline int setgid(u32 gid) {
    QUON_PROCESS_SEAM(Setgid, gid);
    return ::setgid(static_cast<gid_t>(gid));
}

inline int setuid(u32 uid) {
    QUON_PROCESS_SEAM(Setuid, uid);
    return ::setuid(static_cast<uid_t>(uid));
}

// The count is recorded.
inline int setgroups(usize count, const gid_t* groups) {
    QUON_PROCESS_SEAM(Setgroups, count);
    return ::setgroups(count, groups);
}

// Returns its own code: 0 or an error number.
inline int pthread_sigmask(int how, const sigset_t* set, sigset_t* old) {
    QUON_FAULT_RETURN(PthreadSigmask, static_cast<u64>(how));
    return ::pthread_sigmask(how, set, old);
}

// The previous disposition, or SIG_ERR with `errno` set. The signal number is
// recorded.
inline sighandler_t signal(int signum, sighandler_t handler) {
    if (fault::Verdict v = fault::before(fault::Call::Signal, static_cast<u64>(signum)); v.error != 0)
        [[unlikely]] {
        *compat::__error() = v.error;
        return SIG_ERR;
    }
    return ::signal(signum, handler);
}

// The options are recorded.
inline pid_t waitpid(pid_t pid, int* status, int options) {
    QUON_PROCESS_SEAM(Waitpid, static_cast<u64>(static_cast<u32>(options)));
    return ::waitpid(pid, status, options);
}

// The signal number is recorded.
inline int kill(pid_t pid, int signum) {
    QUON_PROCESS_SEAM(Kill, static_cast<u64>(signum));
    return ::kill(pid, signum);
}

// The spawn family returns its own code: 0 or an error number.
inline int posix_spawnattr_init(posix_spawnattr_t* attr) {
    QUON_FAULT_RETURN(SpawnattrInit);
    return ::posix_spawnattr_init(attr);
}
inline int posix_spawnattr_destroy(posix_spawnattr_t* attr) {
    QUON_FAULT_RETURN(SpawnattrDestroy);
    return ::posix_spawnattr_destroy(attr);
}
inline int posix_spawnattr_setsigmask(posix_spawnattr_t* attr, const sigset_t* mask) {
    QUON_FAULT_RETURN(SpawnattrSetsigmask);
    return ::posix_spawnattr_setsigmask(attr, mask);
}
inline int posix_spawnattr_setsigdefault(posix_spawnattr_t* attr, const sigset_t* set) {
    QUON_FAULT_RETURN(SpawnattrSetsigdefault);
    return ::posix_spawnattr_setsigdefault(attr, set);
}
// The flags are recorded.
inline int posix_spawnattr_setflags(posix_spawnattr_t* attr, short flags) {
    QUON_FAULT_RETURN(SpawnattrSetflags, static_cast<u64>(static_cast<u16>(flags)));
    return ::posix_spawnattr_setflags(attr, flags);
}
inline int posix_spawn_file_actions_init(posix_spawn_file_actions_t* actions) {
    QUON_FAULT_RETURN(SpawnFileActionsInit);
    return ::posix_spawn_file_actions_init(actions);
}
inline int posix_spawn_file_actions_destroy(posix_spawn_file_actions_t* actions) {
    QUON_FAULT_RETURN(SpawnFileActionsDestroy);
    return ::posix_spawn_file_actions_destroy(actions);
}
// The target descriptor is recorded.
inline int posix_spawn_file_actions_adddup2(posix_spawn_file_actions_t* actions, int from, int to) {
    QUON_FAULT_RETURN(SpawnFileActionsAdddup2, static_cast<u64>(to));
    return ::posix_spawn_file_actions_adddup2(actions, from, to);
}
// Calls the optional function found by name (never null here).
using AddchdirFn = int (*)(posix_spawn_file_actions_t*, const char*);
inline int posix_spawn_file_actions_addchdir(AddchdirFn addchdir, posix_spawn_file_actions_t* actions,
                                             const char* dir) {
    QUON_FAULT_RETURN(SpawnFileActionsAddchdir);
    return addchdir(actions, dir);
}
inline int posix_spawnp(pid_t* pid, const char* program, const posix_spawn_file_actions_t* actions,
                        const posix_spawnattr_t* attr, char* const* argv, char* const* envp) {
    QUON_FAULT_RETURN(PosixSpawnp);
    return ::posix_spawnp(pid, program, actions, attr, argv, envp);
}

// Cannot fail; the seam only records them.
inline pid_t getpid() {
    (void)fault::before(fault::Call::Getpid);
    return ::getpid();
}
inline pid_t getppid() {
    (void)fault::before(fault::Call::Getppid);
    return ::getppid();
}

#undef QUON_PROCESS_SEAM

}  // namespace quon::sys::unix
