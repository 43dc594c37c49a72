// Processes: spawning /bin/true on each path, spawning from a large parent,
// and capturing a child's output, beside hand-written system-call versions.
// Run with `--write N both|out` the program is its own writer child.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "hosted/process/mod.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child gets
// the parent's environment.
extern char** environ;

namespace {

using namespace quon;

// Path of the running executable, set in main before the benchmarks run. It is not const because
// argv needs a char* from data().
std::string SELF;
constexpr long MIB = 1 << 20;

// ---- spawn_true ----

void spawn_true_quon(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(process::Command::new_("/bin/true").status().is_ok());
}

// The child is reaped inside the loop, so each iteration covers its whole life and leaves no
// zombie behind.
void spawn_true_posix_spawn(benchmark::State& state) {
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    for (auto _ : state) {
        pid_t pid;
        ::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ);
        int status;
        ::waitpid(pid, &status, 0);
    }
}

// Forks, executes /bin/true and waits for it. With status_pipe the parent also learns whether the
// exec worked: O_CLOEXEC closes the child's write end on success, so the read sees end of file,
// while a failed exec sends eight bytes.
void fork_exec_once(bool status_pipe) {
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    int report[2] = {-1, -1};
    if (status_pipe) (void)!::pipe2(report, O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv("/bin/true", argv);
        // Reached only if execv failed, since it does not return on success. _exit then ends the
        // child without running the parent's exit handlers or flushing its copied stdio buffers.
        if (status_pipe) (void)!::write(report[1], "\0\0\0\2NOEX", 8);
        ::_exit(1);
    }
    // The parent's own write end must be closed first, or the read would never reach end of file.
    if (status_pipe) {
        ::close(report[1]);
        char buf[8];
        (void)!::read(report[0], buf, 8);
        ::close(report[0]);
    }
    int status;
    ::waitpid(pid, &status, 0);
}

void spawn_true_fork_exec(benchmark::State& state) {
    for (auto _ : state) fork_exec_once(false);
}

// ---- spawn_fork_path ----

void spawn_fork_path_quon(benchmark::State& state) {
    for (auto _ : state) {
        process::Command c = process::Command::new_("/bin/true");
        // The hook succeeds without doing anything; its presence is the only difference from
        // spawn_true_quon. The peer uses the status pipe.
        c.pre_exec([] { return io::Result<Unit>(Ok()); });
        benchmark::DoNotOptimize(c.status().is_ok());
    }
}

void spawn_fork_path_fork_exec(benchmark::State& state) {
    for (auto _ : state) fork_exec_once(true);
}

// ---- spawn_large_parent: 256 MiB touched ----

std::vector<char>& large() {
    // Filled once and kept until the process exits, so benchmarks that run later also start their
    // children from a large parent.
    static std::vector<char> memory = [] {
        std::vector<char> m(256 * MIB);
        for (size_t i = 0; i < m.size(); i += 4096) m[i] = 1;
        return m;
    }();
    return memory;
}

void spawn_large_parent_quon(benchmark::State& state) {
    benchmark::DoNotOptimize(large().data());
    for (auto _ : state) benchmark::DoNotOptimize(process::Command::new_("/bin/true").status().is_ok());
}

void spawn_large_parent_fork_exec(benchmark::State& state) {
    // Called before the loop to keep the allocation out of the timing. fork has to copy the page
    // tables, so its cost grows with the memory touched here.
    benchmark::DoNotOptimize(large().data());
    for (auto _ : state) fork_exec_once(false);
}

// ---- output capture ----

void output_quon(benchmark::State& state, const char* mode, long bytes) {
    const std::string n = std::to_string(bytes);
    for (auto _ : state) {
        process::Command c = process::Command::new_(SELF.c_str());
        // The order and number of arguments must match the check at the top of main.
        c.arg("--write").arg(n.c_str()).arg(mode);
        io::Result<process::Output> r = c.output();
        benchmark::DoNotOptimize(r.value().stdout.len());
    }
}

// posix_spawn, two pipes, poll, reads into growing vectors.
void output_poll_loop(benchmark::State& state, const char* mode, long bytes) {
    const std::string n = std::to_string(bytes);
    char* argv[] = {SELF.data(), const_cast<char*>("--write"), const_cast<char*>(n.c_str()), const_cast<char*>(mode),
                    nullptr};
    for (auto _ : state) {
        // Both ends close on exec, but the copies made by dup2 do not inherit that flag, so the
        // child keeps only descriptors 1 and 2.
        int out[2], err[2];
        (void)!::pipe2(out, O_CLOEXEC);
        (void)!::pipe2(err, O_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        pid_t pid;
        ::posix_spawn(&pid, SELF.c_str(), &actions, nullptr, argv, environ);
        // The write ends below are closed before reading starts; while the parent held one, its
        // pipe would never report end of file.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        std::vector<char> bufs[2];
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        int open = 2;
        // Both pipes are watched together. Draining one to its end first could deadlock in "both"
        // mode, with the child blocked on the other, full pipe.
        while (open > 0) {
            ::poll(fds, 2, -1);
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                std::vector<char>& b = bufs[i];
                const size_t at = b.size();
                // Grows the vector by the largest possible read, then trims it to what arrived: at
                // 65536 with 4096 bytes read, the size goes to 131072 and back to 69632.
                b.resize(at + 65536);
                const ssize_t k = ::read(fds[i].fd, b.data() + at, 65536);
                b.resize(at + static_cast<size_t>(k > 0 ? k : 0));
                if (k <= 0) {
                    ::close(fds[i].fd);
                    // poll skips negative descriptors and reports no events for them, so the other
                    // pipe can continue alone.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int status;
        ::waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(bufs[0].size());
    }
}

void output_64mib_quon(benchmark::State& state) { output_quon(state, "out", 64 * MIB); }
void output_64mib_poll_loop(benchmark::State& state) { output_poll_loop(state, "out", 64 * MIB); }
// 32 MiB on each of two streams, the same total as the 64 MiB case on one.
void output_both_quon(benchmark::State& state) { output_quon(state, "both", 32 * MIB); }
void output_both_poll_loop(benchmark::State& state) { output_poll_loop(state, "both", 32 * MIB); }

// Writes whole chunks, so bytes is in effect rounded up to a multiple of 65536; 64 MiB takes 1024
// rounds. Zero writes nothing and returns 0.
int write_child(long bytes, bool both) {
    static char chunk[65536];
    memset(chunk, 'x', sizeof chunk);
    for (long left = bytes; left > 0; left -= static_cast<long>(sizeof chunk)) {
        if (::write(1, chunk, sizeof chunk) < 0) return 1;
        if (both && ::write(2, chunk, sizeof chunk) < 0) return 1;
    }
    return 0;
}

}  // namespace

BENCHMARK(spawn_true_quon)->Name("spawn_true/quon");
BENCHMARK(spawn_true_posix_spawn)->Name("spawn_true/posix_spawn");
BENCHMARK(spawn_true_fork_exec)->Name("spawn_true/fork_exec");
BENCHMARK(spawn_fork_path_quon)->Name("spawn_fork_path/quon");
BENCHMARK(spawn_fork_path_fork_exec)->Name("spawn_fork_path/fork_exec");
// Fixed counts replace the library's own calibration for the slow cases. Times are reported per
// iteration, so the two sides may use different counts.
BENCHMARK(spawn_large_parent_quon)->Name("spawn_large_parent/quon")->Iterations(200);
BENCHMARK(spawn_large_parent_fork_exec)->Name("spawn_large_parent/fork_exec")->Iterations(40);
BENCHMARK(output_64mib_quon)->Name("output_64mib/quon")->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(output_64mib_poll_loop)->Name("output_64mib/poll_loop")->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(output_both_quon)->Name("output_both/quon")->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(output_both_poll_loop)->Name("output_both/poll_loop")->Iterations(4)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Must come before the benchmark setup: in the child, standard output carries only the
    // payload, and the return value becomes the exit status.
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) return write_child(std::atol(argv[2]), std::strcmp(argv[3], "both") == 0);
    // readlink adds no terminator, so the array starts zeroed and its last byte is held back.
    char self[4096] = {};
    (void)!::readlink("/proc/self/exe", self, sizeof self - 1);
    SELF = self;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
