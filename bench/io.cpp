// Descriptor writes through `FileDesc` against the bare system call.
//
// One byte to /dev/null: the kernel does next to nothing, so the figure is
// the cost of the call path itself, and the difference is what the library
// adds (the size clamp, the disarmed fault seam, the result check).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include "hosted/sys/unix/fd.hpp"

namespace {

using quon::u8;

int open_devnull() {
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd == -1) std::abort();
    return fd;
}

void write_1_devnull_quon(benchmark::State& state) {
    const quon::sys::unix::FileDesc fd(open_devnull());
    const u8 byte = 'x';
    for (auto _ : state) {
        quon::io::Result<quon::usize> r = fd.write(quon::Slice<const u8>(&byte, 1));
        benchmark::DoNotOptimize(r);
    }
}

void write_1_devnull_libc(benchmark::State& state) {
    const int fd = open_devnull();
    const u8 byte = 'x';
    for (auto _ : state) {
        ssize_t r = ::write(fd, &byte, 1);
        benchmark::DoNotOptimize(r);
    }
    ::close(fd);
}

}  // namespace

BENCHMARK(write_1_devnull_quon)->Name("write_1_devnull/quon");
BENCHMARK(write_1_devnull_libc)->Name("write_1_devnull/libc");

BENCHMARK_MAIN();
