// Test support: runs a helper program in a process of its own and collects
// what it writes and how it ended, within a time bound.
#pragma once

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quon::test {

// Which of the helper's output descriptors reach `ProbeRun::output`; the
// other one (if any) goes to /dev/null.
enum class Captured { Stdout, Stderr, Both };

struct ProbeRun {
    std::string output;   // what the captured descriptors received, interleaved
    int status = 0;       // the wait status
    std::string failure;  // why it could not be run within the bound; empty when it ran
};

// Starts `program` with `argv` (argv[0] included) and `env` (the test's own
// environment when none is given), reads its captured output until it closes
// it, and waits for it. A helper still writing or silent after `bound` is
// killed and reported as "timeout".
inline ProbeRun run_probe(const std::string& program, const std::vector<std::string>& argv,
                          const std::optional<std::vector<std::string>>& env = std::nullopt,
                          Captured captured = Captured::Stdout,
                          std::chrono::milliseconds bound = std::chrono::milliseconds(900)) {
    ProbeRun run;
    int out[2];
    if (::pipe(out) != 0) {
        run.failure = "pipe";
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captured != Captured::Stderr) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (captured != Captured::Stdout) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    if (captured == Captured::Stderr) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (env.has_value()) {
        for (const std::string& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(),
                                      env.has_value() ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        run.failure = "spawn: " + std::string(std::strerror(spawned));
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            ::kill(pid, SIGKILL);
            run.failure = "timeout";
            break;
        }
        char buf[512];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        run.output.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    ::waitpid(pid, &run.status, 0);  // the helper has closed its output: it is exiting, or was killed
    return run;
}

}  // namespace quon::test
