// Backtraces: capturing a stack and resolving addresses to names, files and
// lines, against the system's and the common peers:
//   capture_20   - capturing a 20-frame stack (ip, sp and symbol address for
//                  the library); glibc's `backtrace()` and libunwind's
//                  `unw_backtrace` (loaded with dlopen, local symbols, so
//                  that it does not take over the process's unwinder) walk
//                  the same 20 frames;
//   resolve_warm - one address of libquon.so resolved with every cache warm,
//                  cycling over a few hundred distinct addresses; libdw
//                  (module name plus source line), and one addr2line
//                  process fed all the addresses (its time per address is
//                  its CPU time divided by their number);
//   resolve_cold - a fresh helper process that resolves one address in
//                  libquon.so, with the library or with libdw, and one
//                  addr2line process for that address (time: the child's
//                  CPU time).
// Names are `<case>/<implementation>`. The process cases report the
// children's CPU time as manual time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hosted/backtrace/backtrace.hpp"
#include "hosted/symbolize/resolve.hpp"

extern char** environ;

namespace {

using quon::usize;

constexpr int STACK_FRAMES = 20;
// Room for more than the whole stack: every implementation walks the stack
// to its end, as the library's capture does, rather than stopping at a
// buffer's end just before it.
constexpr int CAPTURE_ROOM = 64;

using Body = void (*)(benchmark::State&);

// `depth` more frames, then `body`. The work after the call keeps each
// frame on the stack (no tail call).
[[gnu::noinline, gnu::noclone]] void with_frames(int depth, Body body, benchmark::State& state) {
    if (depth <= 0) {
        body(state);
    } else {
        with_frames(depth - 1, body, state);
    }
    benchmark::ClobberMemory();
}

// The frames glibc counts from a body run by `with_frames`.
int probed_frames = 0;
[[gnu::noinline]] void probe_frames(benchmark::State&) {
    void* buffer[256];
    probed_frames = ::backtrace(buffer, 256);
}

// Runs `body` with the stack at STACK_FRAMES frames as glibc counts them
// from inside it.
void at_depth(benchmark::State& state, Body body) {
    for (int extra = 0; extra < STACK_FRAMES; ++extra) {
        with_frames(extra, &probe_frames, state);
        if (probed_frames == STACK_FRAMES) return with_frames(extra, body, state);
    }
    state.SkipWithError("the harness alone is deeper than the stack to capture");
}

[[gnu::noinline]] void capture_quon(benchmark::State& state) {
    for (auto _ : state) {
        quon::backtrace::Backtrace b = quon::backtrace::Backtrace::force_capture();
        benchmark::DoNotOptimize(&b);
    }
}

[[gnu::noinline]] void capture_glibc(benchmark::State& state) {
    void* buffer[CAPTURE_ROOM];
    for (auto _ : state) {
        const int n = ::backtrace(buffer, CAPTURE_ROOM);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
    }
}

using UnwBacktrace = int (*)(void** buffer, int size);
UnwBacktrace unw_backtrace_fn = nullptr;

[[gnu::noinline]] void capture_libunwind(benchmark::State& state) {
    void* buffer[CAPTURE_ROOM];
    for (auto _ : state) {
        const int n = unw_backtrace_fn(buffer, CAPTURE_ROOM);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
    }
}

void BM_capture_quon(benchmark::State& state) { at_depth(state, &capture_quon); }
void BM_capture_glibc(benchmark::State& state) { at_depth(state, &capture_glibc); }
void BM_capture_libunwind(benchmark::State& state) {
    if (unw_backtrace_fn == nullptr) {
        void* lib = ::dlopen("libunwind.so.8", RTLD_NOW | RTLD_LOCAL);
        if (lib != nullptr) unw_backtrace_fn = reinterpret_cast<UnwBacktrace>(::dlsym(lib, "unw_backtrace"));
    }
    if (unw_backtrace_fn == nullptr) {
        state.SkipWithError("libunwind.so.8 cannot be loaded");
        return;
    }
    at_depth(state, &capture_libunwind);
}
BENCHMARK(BM_capture_quon)->Name("capture_20/quon");
BENCHMARK(BM_capture_glibc)->Name("capture_20/glibc");
BENCHMARK(BM_capture_libunwind)->Name("capture_20/libunwind");

// libquon.so: its path, where it is loaded, and a few hundred addresses
// inside its functions (as the file states them), spread evenly.
struct Library {
    std::string path;
    usize base = 0;
    std::vector<usize> addresses;
};

const Library& library() {
    static const Library lib = [] {
        Library l;
        Dl_info info{};
        if (::dladdr(::dlsym(RTLD_DEFAULT, "lang_start_internal"), &info) == 0) return l;
        l.path = info.dli_fname;
        l.base = reinterpret_cast<usize>(info.dli_fbase);
        std::vector<usize> starts;
        const std::string cmd = "nm --defined-only '" + l.path + "' 2>/dev/null";
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char line[4096];
            while (std::fgets(line, sizeof line, p) != nullptr) {
                unsigned long long address = 0;
                char type = 0;
                if (std::sscanf(line, "%llx %c", &address, &type) == 2 && (type == 'T' || type == 't'))
                    starts.push_back(address);
            }
            ::pclose(p);
        }
        const usize wanted = 300;
        for (usize i = 0; i < wanted && !starts.empty(); ++i) l.addresses.push_back(starts[i * starts.size() / wanted] + 4);
        return l;
    }();
    return lib;
}

struct CountingSink final : quon::symbolize::SymbolSink {
    void symbol(const quon::symbolize::Symbol& s) override {
        ++symbols;
        if (s.lineno.is_some()) ++located;
    }
    usize symbols = 0;
    usize located = 0;
};

void BM_resolve_warm_quon(benchmark::State& state) {
    const Library& lib = library();
    if (lib.addresses.empty()) {
        state.SkipWithError("no addresses in libquon.so");
        return;
    }
    CountingSink warm;
    // `resolve` looks up the byte before a return address: give it the byte
    // after the wanted one.
    for (const usize a : lib.addresses) quon::symbolize::resolve(lib.base + a + 1, warm);
    if (warm.located == 0) {
        state.SkipWithError("libquon.so has no debugging information: build it with -g");
        return;
    }
    usize i = 0;
    for (auto _ : state) {
        CountingSink sink;
        quon::symbolize::resolve(lib.base + lib.addresses[i] + 1, sink);
        benchmark::DoNotOptimize(sink.symbols);
        if (++i == lib.addresses.size()) i = 0;
    }
    state.counters["located"] = static_cast<double>(warm.located) / static_cast<double>(lib.addresses.size());
}
BENCHMARK(BM_resolve_warm_quon)->Name("resolve_warm/quon");

Dwfl* process_dwfl() {
    static char* debuginfo_path = nullptr;
    static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                             &debuginfo_path};
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (dwfl == nullptr) return nullptr;
    if (dwfl_linux_proc_report(dwfl, ::getpid()) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        dwfl_end(dwfl);
        return nullptr;
    }
    return dwfl;
}

// The name and source line libdw gives for `address` (in memory); true when
// it found a line.
bool dwfl_resolve(Dwfl* dwfl, usize address) {
    Dwfl_Module* m = dwfl_addrmodule(dwfl, address);
    if (m == nullptr) return false;
    const char* name = dwfl_module_addrname(m, address);
    benchmark::DoNotOptimize(name);
    Dwfl_Line* line = dwfl_module_getsrc(m, address);
    if (line == nullptr) return false;
    int lineno = 0;
    const char* file = dwfl_lineinfo(line, nullptr, &lineno, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(file);
    return file != nullptr;
}

void BM_resolve_warm_libdw(benchmark::State& state) {
    const Library& lib = library();
    Dwfl* dwfl = process_dwfl();
    if (lib.addresses.empty() || dwfl == nullptr) {
        state.SkipWithError("libdw cannot report this process");
        return;
    }
    usize located = 0;
    for (const usize a : lib.addresses) located += dwfl_resolve(dwfl, lib.base + a) ? 1 : 0;
    usize i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dwfl_resolve(dwfl, lib.base + lib.addresses[i]));
        if (++i == lib.addresses.size()) i = 0;
    }
    state.counters["located"] = static_cast<double>(located) / static_cast<double>(lib.addresses.size());
    dwfl_end(dwfl);
}
BENCHMARK(BM_resolve_warm_libdw)->Name("resolve_warm/libdw");

// Runs `argv` with its output thrown away; the CPU time (user and system)
// it took, in seconds, or a negative value when it could not run or failed.
double child_cpu_seconds(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    rusage before{};
    ::getrusage(RUSAGE_CHILDREN, &before);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    rusage after{};
    ::getrusage(RUSAGE_CHILDREN, &after);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
}

std::string hex(usize v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%zx", v);
    return text;
}

// One iteration: one process; its CPU time divided by `per` is the time.
void run_processes(benchmark::State& state, const std::vector<std::string>& args, usize per) {
    for (auto _ : state) {
        const double cpu = child_cpu_seconds(args);
        if (cpu < 0) {
            state.SkipWithError(("cannot run " + args[0]).c_str());
            return;
        }
        state.SetIterationTime(cpu / static_cast<double>(per));
    }
}

void BM_resolve_warm_addr2line(benchmark::State& state) {
    const Library& lib = library();
    std::vector<std::string> args = {"addr2line", "-f", "-i", "-e", lib.path};
    for (const usize a : lib.addresses) args.push_back(hex(a));
    run_processes(state, args, lib.addresses.size());
}
BENCHMARK(BM_resolve_warm_addr2line)->Name("resolve_warm/addr2line")->UseManualTime()->Iterations(20);

// The address the cold helpers resolve: one in the middle of the library.
usize cold_address() {
    const Library& lib = library();
    return lib.addresses.empty() ? 0 : lib.addresses[lib.addresses.size() / 2];
}

void BM_resolve_cold_quon(benchmark::State& state) {
    run_processes(state, {QUON_RESOLVE_ONE, "quon", hex(cold_address())}, 1);
}
void BM_resolve_cold_libdw(benchmark::State& state) {
    run_processes(state, {QUON_RESOLVE_ONE, "libdw", hex(cold_address())}, 1);
}
void BM_resolve_cold_addr2line(benchmark::State& state) {
    run_processes(state, {"addr2line", "-f", "-i", "-e", library().path, hex(cold_address())}, 1);
}
BENCHMARK(BM_resolve_cold_quon)->Name("resolve_cold/quon")->UseManualTime()->Iterations(40);
BENCHMARK(BM_resolve_cold_libdw)->Name("resolve_cold/libdw")->UseManualTime()->Iterations(40);
BENCHMARK(BM_resolve_cold_addr2line)->Name("resolve_cold/addr2line")->UseManualTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
