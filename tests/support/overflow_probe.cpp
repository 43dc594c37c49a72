// Started as a fresh process by the stack-overflow tests, one case per run
// (the first argument), through the start-up routine (guard page, handler
// installation, a handle named "main", the per-thread record); what a case
// needs in place before start-up is set up first. Facts the test checks are
// written to descriptor 2 before the case ends, so they come out in order
// with the library's own report.
//
//     main          recursion on the main thread
//     thread        recursion on an unnamed spawned thread
//     named-thread  recursion on a spawned thread named "worker"
//     null          a null-pointer read on the main thread
//     foreign       the program's own SIGSEGV handler, set before start-up,
//                   then a null-pointer read
//     altstack      the program's own alternate stack, set before start-up,
//                   then recursion on the main thread
//     taken         the guard page's address reported taken at start-up, then
//                   recursion on the main thread
//     unlimited     re-runs itself with an unlimited stack limit and reports
//                   the main thread's guard
//     stacks        the alternate stacks of the main and a spawned thread
//     unrecorded    a fault handled on a thread that has no record
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosted/rt/rt.hpp"
#include "hosted/sys/unix/compat/pthread_stack_np.hpp"
#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys/unix/stack_overflow.hpp"
#include "hosted/sys/unix/thread_guard.hpp"
#include "hosted/sys_common/thread_info.hpp"
#include "hosted/thread/mod.hpp"

namespace {

using namespace quon;
namespace guard = sys::unix::thread::guard;
namespace stack_overflow = sys::unix::stack_overflow;

void say(const char* text) { (void)!::write(2, text, strlen(text)); }

volatile unsigned STOP = ~0u;  // never reached; keeps the recursion honest

[[gnu::noinline]] unsigned recurse(unsigned depth) {
    volatile unsigned char frame[64];
    frame[0] = static_cast<unsigned char>(depth);
    if (depth == STOP) return 0;
    return recurse(depth + 1) + frame[0];
}

// The undefined-behaviour checker would report the read instead of letting
// it fault.
[[noreturn]] __attribute__((no_sanitize("undefined"))) void read_null() {
    volatile int* volatile null = nullptr;
    (void)*null;
    std::abort();  // not reached
}

// The main thread's guard as start-up recorded it.
bool guard_recorded() { return sys_common::thread_info::stack_guard().is_some(); }

char OWN_ALTSTACK[65536];
bool UNLIMITED_MAPPED_BEFORE = false;

void own_segv_handler(int) {
    say("own handler ran\n");
    ::signal(SIGSEGV, SIG_DFL);
}

bool handled_by_library(int signum) {
    struct sigaction action;
    ::sigaction(signum, nullptr, &action);
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == &stack_overflow::signal_handler;
}

// The first page of the main thread's stack space that the guard takes.
void* main_guard_address() {
    const usize page = static_cast<usize>(::sysconf(_SC_PAGESIZE));
    const pthread_t self = ::pthread_self();
    const usize bottom = reinterpret_cast<usize>(sys::unix::compat::pthread_get_stackaddr_np(self)) -
                         sys::unix::compat::pthread_get_stacksize_np(self);
    return reinterpret_cast<void*>((bottom + page - 1) & ~(page - 1));
}

bool mapped(void* address, usize length) {
    unsigned char residency[64];
    return ::mincore(address, length, residency) == 0 || errno != ENOMEM;
}

// The permissions of the mapping holding `address`, from /proc/self/maps
// ("---p" for an inaccessible private page), or "unmapped".
std::string permissions_at(const void* address) {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) return "unreadable";
    const unsigned long a = reinterpret_cast<unsigned long>(address);
    unsigned long from = 0;
    unsigned long to = 0;
    char perms[8] = {};
    char line[512];
    std::string found = "unmapped";
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        if (std::sscanf(line, "%lx-%lx %7s", &from, &to, perms) == 3 && from <= a && a < to) {
            found = perms;
            break;
        }
    }
    std::fclose(maps);
    return found;
}

// The calling thread's alternate stack: its size and the access of the page
// below it.
void describe_alternate_stack(const char* who, void*& base) {
    stack_t current;
    ::sigaltstack(nullptr, &current);
    base = current.ss_sp;
    if ((current.ss_flags & SS_DISABLE) != 0) {
        std::fprintf(stderr, "%s: none\n", who);
        return;
    }
    const usize page = static_cast<usize>(::sysconf(_SC_PAGESIZE));
    void* const below = static_cast<char*>(current.ss_sp) - page;
    std::fprintf(stderr, "%s: %zu bytes, page below %s\n", who, current.ss_size, permissions_at(below).c_str());
}

int run(const char* mode, char* self) {
    if (strcmp(mode, "main") == 0) {
        return static_cast<int>(recurse(0));
    }
    if (strcmp(mode, "thread") == 0 || strcmp(mode, "named-thread") == 0) {
        auto handle = (strcmp(mode, "named-thread") == 0 ? thread::Builder().name(String::from("worker"))
                                                         : thread::Builder())
                          .spawn([] { return recurse(0); })
                          .unwrap();
        return static_cast<int>(static_cast<decltype(handle)&&>(handle).join().unwrap());
    }
    if (strcmp(mode, "null") == 0) {
        read_null();
    }
    if (strcmp(mode, "foreign") == 0) {
        // Its own SIGSEGV handler was set before start-up.
        say(handled_by_library(SIGSEGV) ? "SIGSEGV: library\n" : "SIGSEGV: own\n");
        say(handled_by_library(SIGBUS) ? "SIGBUS: library\n" : "SIGBUS: other\n");
        read_null();
    }
    if (strcmp(mode, "altstack") == 0) {
        char* const own = OWN_ALTSTACK;
        stack_t current;
        ::sigaltstack(nullptr, &current);
        say(current.ss_sp == own && current.ss_size == sizeof OWN_ALTSTACK ? "own alternate stack kept\n"
                                                                  : "own alternate stack replaced\n");
        return static_cast<int>(recurse(0));
    }
    if (strcmp(mode, "taken") == 0) {
        // Start-up was told the guard's page is taken.
        const bool guarded = guard_recorded();
        sys::unix::fault::reset();
        say(guarded ? "guard recorded\n" : "no guard recorded\n");
        return static_cast<int>(recurse(0));
    }
    if (strcmp(mode, "unlimited") == 0) {
        rlimit limit;
        ::getrlimit(RLIMIT_STACK, &limit);
        limit.rlim_cur = RLIM_INFINITY;
        if (::setrlimit(RLIMIT_STACK, &limit) != 0) {
            say("cannot lift the stack limit\n");
            return 2;
        }
        char child_mode[] = "unlimited-child";
        char* argv[] = {self, child_mode, nullptr};
        ::execv(self, argv);
        return 3;
    }
    if (strcmp(mode, "unlimited-child") == 0) {
        void* const would_be = main_guard_address();
        const usize page = static_cast<usize>(::sysconf(_SC_PAGESIZE));
        const bool mapped_before = UNLIMITED_MAPPED_BEFORE;
        const bool guarded = guard_recorded();
        say(guarded ? "guard recorded\n" : "no guard recorded\n");
        say(!mapped_before && mapped(would_be, page) ? "page mapped\n" : "nothing mapped\n");
        return 0;
    }
    if (strcmp(mode, "stacks") == 0) {
        void* main_base = nullptr;
        describe_alternate_stack("main", main_base);
        void* thread_base = nullptr;
        auto handle = thread::spawn([&] { describe_alternate_stack("thread", thread_base); });
        static_cast<decltype(handle)&&>(handle).join().unwrap();
        const usize page = static_cast<usize>(::sysconf(_SC_PAGESIZE));
        const usize length = page + stack_overflow::SIGSTKSZ_BYTES;
        std::fprintf(stderr, "thread after join: %s\n",
                     mapped(static_cast<char*>(thread_base) - page, length) ? "mapped" : "released");
        stack_overflow::cleanup();
        void* after = nullptr;
        describe_alternate_stack("main after cleanup", after);
        std::fprintf(stderr, "main stack: %s\n",
                     mapped(static_cast<char*>(main_base) - page, length) ? "mapped" : "released");
        return 0;
    }
    if (strcmp(mode, "unrecorded") == 0) {
        // A thread the library did not start, so it has no record. A fault
        // handled there must not make one: the handler takes nothing from
        // the id counter, so the next handle gets the very next id.
        pthread_t id;
        const int r = ::pthread_create(
            &id, nullptr,
            [](void*) -> void* {
                const u64 before = thread::Thread::new_(None).id().as_u64();
                siginfo_t info{};
                info.si_addr = nullptr;
                stack_overflow::signal_handler(SIGSEGV, &info, nullptr);
                const u64 after = thread::Thread::new_(None).id().as_u64();
                say(after == before + 1 ? "no record made\n" : "record made\n");
                say(sys_common::thread_info::stack_guard_if_present().is_none() ? "no guard\n" : "guard\n");
                say(handled_by_library(SIGSEGV) ? "SIGSEGV: library\n" : "SIGSEGV: default\n");
                return nullptr;
            },
            nullptr);
        if (r != 0) return 2;
        ::pthread_join(id, nullptr);
        return 0;
    }
    say("unknown case\n");
    return 2;
}

}  // namespace

// What a case sets up before start-up runs.
void prepare(const char* mode) {
    if (strcmp(mode, "foreign") == 0) ::signal(SIGSEGV, &own_segv_handler);
    if (strcmp(mode, "altstack") == 0) {
        stack_t stack{};
        stack.ss_sp = OWN_ALTSTACK;
        stack.ss_size = sizeof OWN_ALTSTACK;
        ::sigaltstack(&stack, nullptr);
    }
    // The system reports the guard's page as taken (another thread can map
    // it between the stack query and the mapping).
    if (strcmp(mode, "taken") == 0) quon::sys::unix::fault::fail(quon::sys::unix::fault::Call::Mmap, EEXIST);
    if (strcmp(mode, "unlimited-child") == 0)
        UNLIMITED_MAPPED_BEFORE = mapped(main_guard_address(), static_cast<quon::usize>(::sysconf(_SC_PAGESIZE)));
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    prepare(argv[1]);
    return quon::rt::lang_start(argc, argv, [&] { return run(argv[1], argv[0]); });
}
