// Printing to the standard streams against the C library's stdio and {fmt}.
//
// Descriptors 1 and 2 point at /dev/null only while a case runs; the
// benchmark library's report goes to the real standard output afterwards.
//
// println_line: one short line (an integer and a text) per iteration. stdio
//   is set to line buffering, so every implementation makes one write per
//   line; `fwrite` writes the same line preformatted.
// print_partial: the same text without a newline; stdio is fully buffered
//   (4096 bytes against our 1024), so the figure is the cost of formatting
//   into the buffer plus a system call per buffer.
// println_pipe: the line of println_line into a pipe that a reader thread
//   drains, line-buffered stdio again.
// eprintln: a line to unbuffered standard error against fprintf(stderr).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <fmt/core.h>

#include "base/fmt/fmt.hpp"
#include "hosted/io/print.hpp"

namespace {

constexpr char TEXT[] = "items";
constexpr char LINE[] = "line 12345 of items\n";
constexpr int VALUE = 12345;

// Points descriptor `fd` at /dev/null for the lifetime of the object; every
// buffered byte is written out before it is pointed back.
class Silenced {
public:
    explicit Silenced(int fd) : fd_(fd) {
        std::cout.flush();
        std::fflush(nullptr);
        saved_ = ::dup(fd);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ < 0 || null < 0 || ::dup2(null, fd) != fd) std::abort();
        ::close(null);
    }
    ~Silenced() {
        (void)quon::io::stdout().flush();
        std::fflush(nullptr);
        if (::dup2(saved_, fd_) != fd_) std::abort();
        ::close(saved_);
    }
    Silenced(const Silenced&) = delete;
    Silenced& operator=(const Silenced&) = delete;

private:
    int fd_;
    int saved_;
};

// Points descriptor 1 at a pipe drained by a reader thread for the lifetime
// of the object.
class Piped {
public:
    Piped() {
        std::cout.flush();
        std::fflush(nullptr);
        int p[2];
        if (::pipe(p) != 0) std::abort();
        saved_ = ::dup(1);
        if (saved_ < 0 || ::dup2(p[1], 1) != 1) std::abort();
        ::close(p[1]);
        reader_ = std::thread([fd = p[0]] {
            char buf[65536];
            while (::read(fd, buf, sizeof buf) > 0) {
            }
            ::close(fd);
        });
    }
    ~Piped() {
        (void)quon::io::stdout().flush();
        std::fflush(nullptr);
        if (::dup2(saved_, 1) != 1) std::abort();  // closes the last write end
        ::close(saved_);
        reader_.join();
    }
    Piped(const Piped&) = delete;
    Piped& operator=(const Piped&) = delete;

private:
    int saved_;
    std::thread reader_;
};

void set_stdout_buffering(int mode) {
    if (std::setvbuf(stdout, nullptr, mode, 4096) != 0) std::abort();
}

void println_line_quon(benchmark::State& state) {
    Silenced quiet(1);
    const quon::str text(TEXT);
    for (auto _ : state) quon::println<"line {} of {}">(VALUE, text);
}

void println_line_printf(benchmark::State& state) {
    Silenced quiet(1);
    set_stdout_buffering(_IOLBF);
    for (auto _ : state) std::printf("line %d of %s\n", VALUE, TEXT);
}

void println_line_fmt(benchmark::State& state) {
    Silenced quiet(1);
    set_stdout_buffering(_IOLBF);
    for (auto _ : state) fmt::print("line {} of {}\n", VALUE, TEXT);
}

void println_line_fwrite(benchmark::State& state) {
    Silenced quiet(1);
    set_stdout_buffering(_IOLBF);
    for (auto _ : state) std::fwrite(LINE, 1, sizeof LINE - 1, stdout);
}

void print_partial_quon(benchmark::State& state) {
    Silenced quiet(1);
    const quon::str text(TEXT);
    for (auto _ : state) quon::print<"line {} of {} ">(VALUE, text);
}

void print_partial_printf(benchmark::State& state) {
    Silenced quiet(1);
    set_stdout_buffering(_IOFBF);
    for (auto _ : state) std::printf("line %d of %s ", VALUE, TEXT);
}

void print_partial_fmt(benchmark::State& state) {
    Silenced quiet(1);
    set_stdout_buffering(_IOFBF);
    for (auto _ : state) fmt::print("line {} of {} ", VALUE, TEXT);
}

void println_pipe_quon(benchmark::State& state) {
    Piped pipe;
    const quon::str text(TEXT);
    for (auto _ : state) quon::println<"line {} of {}">(VALUE, text);
}

void println_pipe_printf(benchmark::State& state) {
    Piped pipe;
    set_stdout_buffering(_IOLBF);
    for (auto _ : state) std::printf("line %d of %s\n", VALUE, TEXT);
}

void println_pipe_fmt(benchmark::State& state) {
    Piped pipe;
    set_stdout_buffering(_IOLBF);
    for (auto _ : state) fmt::print("line {} of {}\n", VALUE, TEXT);
}

void println_pipe_fwrite(benchmark::State& state) {
    Piped pipe;
    set_stdout_buffering(_IOLBF);
    for (auto _ : state) std::fwrite(LINE, 1, sizeof LINE - 1, stdout);
}

void eprintln_quon(benchmark::State& state) {
    Silenced quiet(2);
    const quon::str text(TEXT);
    for (auto _ : state) quon::eprintln<"line {} of {}">(VALUE, text);
}

void eprintln_fprintf(benchmark::State& state) {
    Silenced quiet(2);
    for (auto _ : state) std::fprintf(stderr, "line %d of %s\n", VALUE, TEXT);
}

}  // namespace

BENCHMARK(println_line_quon)->Name("println_line/quon");
BENCHMARK(println_line_printf)->Name("println_line/printf");
BENCHMARK(println_line_fmt)->Name("println_line/fmt");
BENCHMARK(println_line_fwrite)->Name("println_line/fwrite");
BENCHMARK(print_partial_quon)->Name("print_partial/quon");
BENCHMARK(print_partial_printf)->Name("print_partial/printf");
BENCHMARK(print_partial_fmt)->Name("print_partial/fmt");
BENCHMARK(println_pipe_quon)->Name("println_pipe/quon");
BENCHMARK(println_pipe_printf)->Name("println_pipe/printf");
BENCHMARK(println_pipe_fmt)->Name("println_pipe/fmt");
BENCHMARK(println_pipe_fwrite)->Name("println_pipe/fwrite");
BENCHMARK(eprintln_quon)->Name("eprintln/quon");
BENCHMARK(eprintln_fprintf)->Name("eprintln/fprintf");

BENCHMARK_MAIN();
