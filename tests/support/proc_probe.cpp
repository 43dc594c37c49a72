// The child program of the process and start-up tests: a start-up-routine
// main that does what its first argument says.
//
//     args            each argument on a line
//     env             the environment, in its order, one entry a line
//     cwd             the working directory
//     ids             "uid gid" and the supplementary groups
//     fds             the open descriptors (the listing's own left out)
//     sig             the SigBlk and SigIgn lines of /proc/self/status
//     echo            stdin copied to stdout
//     out N / err N   N bytes on stdout / stderr
//     err-out N       N bytes on stderr, then N on stdout
//     exit C          main returns C
//     signal S        raises signal S
//     sleep MS        sleeps, then exits 0
//     links           the targets of descriptors 0-2 and whether printing
//                     succeeded, on descriptor 3
//     noline          prints "abc" without a newline
//     panic           prints "out" (buffered), then panics with "boom"
//     pexit           prints "flushed", then process::exit(3) with a live local
//     pexit-thread    main holds stdout's lock; another thread exits with 3
//     brokenpipe      writes to a pipe whose reader is closed
//     overflow        recursion on the main thread
//     altstack        cleanup from another thread; reports the main alt stack
//     exit-panic      an exit callable panics, then process::exit(4)
//     exec-fail       exec of a missing program; reports what it restored
//     drop-user       spawns itself as user 65534 ("ids"); reports EPERM or its output
//     setuid U        drops to uid U, then spawns itself with uid(0)
#include <dirent.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "hosted/io/print.hpp"
#include "hosted/io/stdio.hpp"
#include "hosted/process/mod.hpp"
#include "hosted/rt/rt.hpp"
#include "hosted/sys_common/at_exit_imp.hpp"
#include "hosted/sys_common/cleanup.hpp"

extern char** environ;

namespace {

using namespace quon;

void out(const std::string& s) { (void)!::write(1, s.data(), s.size()); }

void print_fds() {
    DIR* d = ::opendir("/proc/self/fd");
    const int own = ::dirfd(d);
    std::string all;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' || atoi(e->d_name) == own) continue;
        all += std::string(e->d_name) + "\n";
    }
    ::closedir(d);
    out(all);
}

void print_status_lines() {
    FILE* f = ::fopen("/proc/self/status", "r");
    char line[256];
    while (::fgets(line, sizeof line, f))
        if (strncmp(line, "SigBlk:", 7) == 0 || strncmp(line, "SigIgn:", 7) == 0) out(line);
    ::fclose(f);
}

void write_n(int fd, long n, char c) {
    std::string chunk(65536, c);
    while (n > 0) {
        const long k = n < 65536 ? n : 65536;
        const ssize_t w = ::write(fd, chunk.data(), static_cast<size_t>(k));
        if (w <= 0) return;
        n -= w;
    }
}

struct Loud {
    ~Loud() { out("destructor ran\n"); }
};

volatile unsigned STOP = ~0u;
[[gnu::noinline]] unsigned recurse(unsigned depth) {
    volatile unsigned char frame[64];
    frame[0] = static_cast<unsigned char>(depth);
    if (depth == STOP) return 0;
    return recurse(depth + 1) + frame[0];
}

std::string altstack_report() {
    stack_t s;
    ::sigaltstack(nullptr, &s);
    std::string r = (s.ss_flags & SS_DISABLE) ? "disabled" : "enabled";
    // The mapping must still be there: one readable-writable region covers it.
    FILE* f = ::fopen("/proc/self/maps", "r");
    char line[512];
    bool mapped = false;
    const unsigned long base = reinterpret_cast<unsigned long>(s.ss_sp);
    while (::fgets(line, sizeof line, f)) {
        unsigned long lo = 0, hi = 0;
        char perms[8] = {};
        if (sscanf(line, "%lx-%lx %7s", &lo, &hi, perms) == 3 && lo <= base && base + s.ss_size <= hi &&
            perms[0] == 'r' && perms[1] == 'w')
            mapped = true;
    }
    ::fclose(f);
    return r + (mapped ? " mapped" : " unmapped");
}

int run(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    const long n = argc > 2 ? atol(argv[2]) : 0;
    if (what == "args") {
        for (int i = 0; i < argc; ++i) out(std::string(argv[i]) + "\n");
    } else if (what == "env") {
        for (char** e = environ; *e; ++e) out(std::string(*e) + "\n");
    } else if (what == "cwd") {
        char buf[4096];
        out(std::string(::getcwd(buf, sizeof buf)) + "\n");
    } else if (what == "ids") {
        gid_t groups[64];
        const int count = ::getgroups(64, groups);
        std::string r = std::to_string(::getuid()) + " " + std::to_string(::getgid()) + " groups:";
        for (int i = 0; i < count; ++i) r += " " + std::to_string(groups[i]);
        out(r + "\n");
    } else if (what == "fds") {
        print_fds();
    } else if (what == "sig") {
        print_status_lines();
    } else if (what == "echo") {
        char buf[4096];
        for (ssize_t k; (k = ::read(0, buf, sizeof buf)) > 0;) (void)!::write(1, buf, static_cast<size_t>(k));
    } else if (what == "out") {
        write_n(1, n, 'o');
    } else if (what == "err") {
        write_n(2, n, 'e');
    } else if (what == "err-out") {
        write_n(2, n, 'e');
        write_n(1, n, 'o');
    } else if (what == "exit") {
        return static_cast<int>(n);
    } else if (what == "signal") {
        ::signal(static_cast<int>(n), SIG_DFL);
        ::raise(static_cast<int>(n));
    } else if (what == "sleep") {
        ::usleep(static_cast<useconds_t>(n * 1000));
    } else if (what == "links") {
        std::string r;
        for (int fd = 0; fd < 3; ++fd) {
            char target[256] = {};
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            (void)!::readlink(link.c_str(), target, sizeof target - 1);
            r += std::string(target) + "\n";
        }
        auto printed = io::stdout().write_all(Slice<const u8>(reinterpret_cast<const u8*>("x\n"), 2));
        r += printed.is_ok() ? "printed\n" : "failed\n";
        (void)!::write(3, r.data(), r.size());
    } else if (what == "noline") {
        print<"abc">();
    } else if (what == "panic") {
        print<"out">();
        panicking::panic("boom");
    } else if (what == "pexit") {
        Loud local;
        print<"flushed">();
        process::exit(3);
    } else if (what == "pexit-thread") {
        print<"held">();
        io::StdoutLock held = io::stdout().lock();
        std::thread([] { process::exit(3); }).join();
    } else if (what == "brokenpipe") {
        int fds[2];
        (void)!::pipe(fds);
        ::close(fds[0]);
        const ssize_t w = ::write(fds[1], "x", 1);
        out(w == -1 && errno == EPIPE ? "BrokenPipe\n" : "wrote\n");
    } else if (what == "overflow") {
        return static_cast<int>(recurse(0));
    } else if (what == "altstack") {
        std::thread([] { sys_common::cleanup(); }).join();
        out(altstack_report() + "\n");
    } else if (what == "exit-panic") {
        (void)sys_common::at_exit([] { panicking::panic("in exit callable"); });
        process::exit(4);
    } else if (what == "exec-fail") {
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        ::pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
        char** const before = environ;
        io::Error e = process::Command::new_("/nonexistent/program").env("X", "1").exec();
        const Option<i32> code = e.raw_os_error();
        out(std::string("errno ") + (code.is_some() && code.value() == ENOENT ? "ENOENT" : "other") + "\n");
        out(std::string("environ ") + (environ == before ? "restored" : "changed") + "\n");
        print_status_lines();
    } else if (what == "setuid") {
        if (::setgid(static_cast<gid_t>(n)) != 0 || ::setuid(static_cast<uid_t>(n)) != 0) return 2;
        auto r = process::Command::new_(argv[0]).arg("ids").uid(0).status();
        out(r.is_err() && r.error().raw_os_error() == Option<i32>(Some(EPERM)) ? "EPERM\n" : "other\n");
    } else if (what == "drop-user") {
        auto r = process::Command::new_(argv[0]).arg("ids").uid(65534).output();
        if (r.is_ok()) {
            out("ran: " + std::string(reinterpret_cast<const char*>(r.value().stdout.as_slice().data()), r.value().stdout.len()));
        } else {
            out(r.error().raw_os_error() == Option<i32>(Some(EPERM)) ? "EPERM\n" : "other\n");
        }
    } else {
        return 64;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return quon::rt::lang_start(argc, argv, [&] { return run(argc, argv); });
}
