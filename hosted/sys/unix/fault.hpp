// The fault-injection seam every operating-system wrapper of the library
// passes through before it makes its call.
//
// Disarmed (always, outside tests) the seam costs one relaxed load of a
// process-wide counter and a branch that is predicted not taken. A test arms
// it for its own thread through `fault_control.hpp`; it can then make a
// wrapper fail without reaching the system, cap the byte or slice count a
// transfer passes on, and record every call. Other threads are never
// affected: the plan lives in the arming thread's storage.
#pragma once

#include <atomic>

#include "base/core/types.hpp"

namespace quon::sys::unix::fault {

// One value per wrapper that can be made to fail. Later wrappers append here.
enum class Call : u8 {
    Read,
    Write,
    Readv,
    Writev,
    Pread,
    Pwrite,
    Close,
    Fcntl,
    Ioctl,
    StrerrorR,
    Gettimeofday,
    MutexattrInit,
    MutexattrSettype,
    MutexattrDestroy,
    MutexInit,
    MutexDestroy,
    CondInit,
    CondTimedwait,
    CondDestroy,
    RwlockRdlock,
    RwlockWrlock,
    RwlockUnlock,
    RwlockTryrdlock,
    RwlockTrywrlock,
    KeyCreate,
    KeyDelete,
    TlvAtexit,
    Getcwd,
    Chdir,
    Getpwuid_r,
    Sysconf,
    Setenv,
    Unsetenv,
    Getenv,
    Readlink,
    PthreadAttrInit,
    PthreadAttrSetstacksize,
    PthreadAttrDestroy,
    PthreadCreate,
    PthreadJoin,
    PthreadDetach,
    PthreadSetname,
    Nanosleep,
    SchedYield,
    Mmap,
    Mprotect,
    Munmap,
    Sigaction,
    Sigaltstack,
    // sockets and name resolution
    Socket,
    Socketpair,
    Connect,
    Bind,
    Listen,
    Accept,
    Send,
    Sendto,
    Sendmsg,
    Recv,
    Recvfrom,
    Shutdown,
    Setsockopt,
    SetsockoptTimeval,
    Getsockopt,
    Getsockname,
    Getpeername,
    Poll,
    Getaddrinfo,
    GetaddrinfoErrno,
    Freeaddrinfo,
    // files: opening, metadata, whole-path operations
    Open,
    Statx,
    Lseek,
    Ftruncate,
    Fsync,
    Fdatasync,
    Fchmod,
    Chmod,
    Mkdir,
    Unlink,
    Rmdir,
    Rename,
    Linkat,
    Symlink,
    Realpath,
    // directory streams, descriptor-relative calls, kernel copies, optional functions
    Opendir,
    Fdopendir,
    Readdir,
    Closedir,
    Openat,
    Unlinkat,
    CopyFileRange,
    Sendfile,
    Flistxattr,
    Fgetxattr,
    Fsetxattr,
    Futimens,
    Dlsym,
    // Random bytes for the hash keys.
    Getentropy,
    // Processes: spawning, exec, identity, signal masks, waiting, pipes, ids.
    Pipe2,
    Fork,
    Execvp,
    Dup2,
    Setgid,
    Setuid,
    Setgroups,
    PthreadSigmask,
    Signal,
    Waitpid,
    Kill,
    SpawnattrInit,
    SpawnattrDestroy,
    SpawnattrSetsigmask,
    SpawnattrSetsigdefault,
    SpawnattrSetflags,
    SpawnFileActionsInit,
    SpawnFileActionsDestroy,
    SpawnFileActionsAdddup2,
    SpawnFileActionsAddchdir,
    PosixSpawnp,
    Getpid,
    Getppid,
    // Backtraces: the stack walk and the loaded-image list.
    UnwindBacktrace,
    DlIteratePhdr,
    // Backtraces: loading the decompressor of compressed debugging sections.
    Dlopen,
    COUNT,
};

// What the seam tells a wrapper to do.
struct Verdict {
    // Non-zero: do not make the call; fail with this value (an errno value
    // for calls that report through errno, the return code for calls that
    // return one).
    i32 error;
};

// Number of threads with an armed plan. Written only by the control functions.
extern std::atomic<u32> ARMED_THREADS;

namespace detail {
[[gnu::cold]] Verdict consult(Call call, usize& amount, u64 detail);
}

// Consulted by a transfer wrapper before its call. `amount` is the byte count or slice
// count the call would pass (capped in place when the test asks for it);
// `detail` is recorded alongside (a command, an offset, a deadline).
[[gnu::always_inline]] inline Verdict before_transfer(Call call, usize& amount, u64 detail = 0) {
    if (ARMED_THREADS.load(std::memory_order_relaxed) == 0) [[likely]]
        return {0};
    return detail::consult(call, amount, detail);
}

// Consulted by any other wrapper before its call.
[[gnu::always_inline]] inline Verdict before(Call call, u64 detail = 0) {
    usize unused = 0;
    return before_transfer(call, unused, detail);
}

}  // namespace quon::sys::unix::fault

// In a wrapper of a call that returns its own code (0 on success): returns
// the injected value from the wrapper when the seam fails the call.
#define QUON_FAULT_RETURN(call, ...)                                                                     \
    do {                                                                                                 \
        if (::quon::sys::unix::fault::Verdict v =                                                         \
                ::quon::sys::unix::fault::before(::quon::sys::unix::fault::Call::call __VA_OPT__(, ) __VA_ARGS__); \
            v.error != 0) [[unlikely]]                                                                   \
            return v.error;                                                                              \
    } while (0)
