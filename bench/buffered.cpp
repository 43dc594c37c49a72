// Buffered writing against the C library's stdio, both over /dev/null.
//
// bufwriter_small: 16-byte writes into an 8192-byte buffer; stdio gets the
//   same buffer size (setvbuf, fully buffered), so both make one system call
//   per 512 writes and the figure is the cost of buffering a small write.
// linewriter_line: one 32-byte line per iteration; stdio is line buffered,
//   so both make one system call per line.
// linewriter_pieces: a line sent in four pieces, only the last holding the
//   newline (the shape of a formatted print): three buffered appends, then
//   one system call with the whole line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>

#include "hosted/io/buffered/mod.hpp"
#include "hosted/io/shared.hpp"
#include "hosted/sys/unix/fd.hpp"

namespace {

using quon::u8;
using quon::usize;
using quon::io::BufWriter;
using quon::io::LineWriter;
using quon::io::SharedWriter;
using quon::sys::unix::FileDesc;

constexpr char SMALL[] = "0123456789abcdef";
constexpr char LINE[] = "a line of text, 32 bytes long..\n";
constexpr char PIECES[][9] = {"piece 1 ", "piece 2 ", "piece 3 ", "the end\n"};

quon::Slice<const u8> view(const char* s, usize n) { return quon::Slice<const u8>(reinterpret_cast<const u8*>(s), n); }

FileDesc open_devnull() {
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd == -1) std::abort();
    return FileDesc(fd);
}

std::FILE* open_devnull_stdio(int mode, usize size) {
    std::FILE* f = std::fopen("/dev/null", "w");
    if (f == nullptr || std::setvbuf(f, nullptr, mode, size) != 0) std::abort();
    return f;
}

void bufwriter_small_quon(benchmark::State& state) {
    const FileDesc fd = open_devnull();
    BufWriter<SharedWriter<FileDesc>> writer{SharedWriter(fd)};
    for (auto _ : state) {
        quon::io::Result<quon::Unit> r = writer.write_all(view(SMALL, 16));
        benchmark::DoNotOptimize(r);
    }
}

void bufwriter_small_fwrite(benchmark::State& state) {
    std::FILE* f = open_devnull_stdio(_IOFBF, quon::io::DEFAULT_BUF_SIZE);
    for (auto _ : state) {
        usize n = std::fwrite(SMALL, 1, 16, f);
        benchmark::DoNotOptimize(n);
    }
    std::fclose(f);
}

void linewriter_line_quon(benchmark::State& state) {
    const FileDesc fd = open_devnull();
    LineWriter<SharedWriter<FileDesc>> writer{SharedWriter(fd)};
    for (auto _ : state) {
        quon::io::Result<quon::Unit> r = writer.write_all(view(LINE, 32));
        benchmark::DoNotOptimize(r);
    }
}

void linewriter_line_fwrite(benchmark::State& state) {
    std::FILE* f = open_devnull_stdio(_IOLBF, quon::io::LINE_WRITER_CAPACITY);
    for (auto _ : state) {
        usize n = std::fwrite(LINE, 1, 32, f);
        benchmark::DoNotOptimize(n);
    }
    std::fclose(f);
}

void linewriter_pieces_quon(benchmark::State& state) {
    const FileDesc fd = open_devnull();
    LineWriter<SharedWriter<FileDesc>> writer{SharedWriter(fd)};
    for (auto _ : state) {
        for (const char* piece : PIECES) {
            quon::io::Result<quon::Unit> r = writer.write_all(view(piece, 8));
            benchmark::DoNotOptimize(r);
        }
    }
}

void linewriter_pieces_fwrite(benchmark::State& state) {
    std::FILE* f = open_devnull_stdio(_IOLBF, quon::io::LINE_WRITER_CAPACITY);
    for (auto _ : state) {
        for (const char* piece : PIECES) {
            usize n = std::fwrite(piece, 1, 8, f);
            benchmark::DoNotOptimize(n);
        }
    }
    std::fclose(f);
}

}  // namespace

BENCHMARK(bufwriter_small_quon)->Name("bufwriter_small/quon");
BENCHMARK(bufwriter_small_fwrite)->Name("bufwriter_small/fwrite");
BENCHMARK(linewriter_line_quon)->Name("linewriter_line/quon");
BENCHMARK(linewriter_line_fwrite)->Name("linewriter_line/fwrite");
BENCHMARK(linewriter_pieces_quon)->Name("linewriter_pieces/quon");
BENCHMARK(linewriter_pieces_fwrite)->Name("linewriter_pieces/fwrite");

BENCHMARK_MAIN();
