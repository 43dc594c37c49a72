// Started as a fresh process by the standard-stream tests, with its
// descriptors redirected by the test. argv[1] names the scenario:
//
//   steps     prints in steps; after each step it writes one marker byte to
//             descriptor 2 and waits for one byte on descriptor 0, so the
//             test can look at what has reached descriptor 1 so far. Ends
//             by returning from main with text still buffered.
//   print     prints one line and exits 0 (the test points descriptor 1 at
//             /dev/full or at a pipe without a reader).
//   closed    closes descriptors 0 and 1, then prints and reads; reports on
//             descriptor 2.
//   busy      buffers text, lets another thread keep the standard-output
//             lock, and exits.
//   exit_in_display  calls exit from a formatting function in the middle of
//             a print.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/fmt/fmt.hpp"
#include "hosted/io/print.hpp"
#include "hosted/sys_common/at_exit_imp.hpp"

namespace {

using namespace quon;

void step_done() {
    char marker = 's';
    char ack = 0;
    if (::write(2, &marker, 1) != 1 || ::read(0, &ack, 1) != 1) std::_Exit(9);
}

void report(const char* text) {
    if (::write(2, text, std::strlen(text)) < 0) std::_Exit(9);
}

struct ExitingDisplay {};

}  // namespace

namespace quon::fmt {
template <>
struct Impl<ExitingDisplay, Display> {
    static Result fmt(const ExitingDisplay&, Formatter&) { std::exit(0); }
};
}  // namespace quon::fmt

int main(int argc, char** argv) {
    // An aborting scenario should not spend time writing a core file.
    const rlimit no_core{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &no_core);
    // The start-up routine would have done this: a write to a pipe without
    // a reader then fails with EPIPE instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc != 2) return 2;
    const std::string mode = argv[1];

    if (mode == "steps") {
        println<"first">();
        step_done();
        print<"partial">();
        step_done();
        if (io::stdout().flush().is_err()) return 3;
        step_done();
        const std::string a(1000, 'a');
        const std::string b(100, 'b');
        print<"{}">(str::from_c_str(a.c_str()));
        step_done();
        print<"{}">(str::from_c_str(b.c_str()));
        step_done();
        // Runs after the standard-output cleanup (queued at the first print),
        // when nothing is buffered any more.
        (void)sys_common::at_exit([] { print<"late">(); });
        print<"tail">();
        return 0;
    }
    if (mode == "print") {
        println<"{} lines">(1);
        return 0;
    }
    if (mode == "closed") {
        ::close(0);
        ::close(1);
        println<"to nowhere">();
        print<"buffered to nowhere">();
        String line;
        const auto read = io::stdin().read_line(line);
        report(read.is_ok() && read.value() == 0 && line.len() == 0 ? "read 0\n" : "read failed\n");
        report(io::stdout().flush().is_ok() ? "flush ok\n" : "flush failed\n");
        return 0;
    }
    if (mode == "busy") {
        print<"kept">();
        std::atomic<bool> held{false};
        std::thread([&held] {
            io::StdoutLock lock = io::stdout().lock();
            held.store(true);
            std::this_thread::sleep_for(std::chrono::seconds(5));  // the process ends first
        }).detach();
        for (int i = 0; i < 500 && !held.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return held.load() ? 0 : 4;
    }
    if (mode == "exit_in_display") {
        print<"before {} after">(ExitingDisplay{});
        return 5;
    }
    return 2;
}
