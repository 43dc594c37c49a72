// The file system against the bare calls and the C++ standard library.
//
//   metadata_existing, metadata_missing   metadata of a file, of a missing
//       path: quon, statx, stat, std::filesystem::status
//   read_4k, read_1m                      a whole file into memory: quon
//       (fs::read), open/fstat/read/close, std::ifstream
//   write_1m                              a whole file out: quon (fs::write),
//       open/write/close
//   create_dir_all_10                     ten nested directories, none there
//       yet: quon, std::filesystem::create_directories
//
// Everything happens in a fresh directory under $QUON_BENCH_DIR (default
// /tmp, the local disk here), so the page cache is warm after the first
// round. The tree of the directory case is removed between rounds with the
// timer paused.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hosted/fs/fs.hpp"

namespace {

using quon::u8;
using quon::usize;

// Owns the scratch directory: the constructor creates it with its two input files, and the
// destructor removes it with everything the benchmarks wrote there.
struct Scratch {
    Scratch() {
        const char* base = std::getenv("QUON_BENCH_DIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/quon-bench-fs-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // `root` can be set only after it has succeeded.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        root = pattern;
        make("4k", 4096);
        make("1m", 1 << 20);
    }
    ~Scratch() {
        // The error_code overload reports a failed removal without throwing, which matters in a
        // destructor, where an escaping exception would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // The stream is a temporary, destroyed at the end of the statement. That flushes and closes
    // the file, so its content has been handed to the system before a benchmark opens it.
    void make(const std::string& name, usize size) const {
        const std::string data(size, 'q');
        std::ofstream(root + "/" + name, std::ios::binary).write(data.data(), static_cast<std::streamsize>(size));
    }
    std::string path(const std::string& name) const { return root + "/" + name; }
    std::string root;
};

// Created on the first call, which comes from register_all, and destroyed at normal program exit,
// after the benchmarks have run.
const Scratch& scratch() {
    static const Scratch s;
    return s;
}

// Passes the bytes with their length and without the NUL. The callers keep the string alive for as
// long as they use the path.
quon::path::Path path_of(const std::string& s) {
    return quon::path::Path::from_bytes(quon::Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()));
}

// ---- metadata ----

void metadata_quon(benchmark::State& state, const std::string& p) {
    // Converted once, outside the timed loop.
    const quon::path::Path path = path_of(p);
    for (auto _ : state) {
        quon::io::Result<quon::fs::Metadata> m = quon::fs::metadata(path);
        benchmark::DoNotOptimize(m);
    }
}

void metadata_statx(benchmark::State& state, const std::string& p) {
    for (auto _ : state) {
        struct statx x;
        // The flags value 0 follows symbolic links, as stat does, and the mask asks for the
        // creation time on top of the basic fields. The result is not checked because the same
        // function times the missing path, where -1 is the expected answer.
        const int r = ::statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &x);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(x);
    }
}

void metadata_stat(benchmark::State& state, const std::string& p) {
    for (auto _ : state) {
        struct stat st;
        const int r = ::stat(p.c_str(), &st);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(st);
    }
}

void metadata_std(benchmark::State& state, const std::string& p) {
    const std::filesystem::path path(p);
    for (auto _ : state) {
        // Errors come back in `ec` rather than as exceptions; a missing path yields the type
        // not_found.
        std::error_code ec;
        std::filesystem::file_status s = std::filesystem::status(path, ec);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(ec);
    }
}

// ---- whole-file reads ----

void read_quon(benchmark::State& state, const std::string& p) {
    const quon::path::Path path = path_of(p);
    for (auto _ : state) {
        quon::io::Result<quon::Vec<u8>> r = quon::fs::read(path);
        // A failing read ends the run, so a quick error is never timed as a read.
        if (r.is_err()) std::abort();
        benchmark::DoNotOptimize(r.value().data());
    }
}

// What a careful C program does: the size from fstat, one buffer of
// size + 1, reads until the end.
void read_libc(benchmark::State& state, const std::string& p) {
    for (auto _ : state) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) std::abort();
        struct stat st;
        // The extra byte lets the end of the file show itself: with 4096 bytes the capacity is
        // 4097, the first read can take all 4096, and the second still asks for one byte and gets
        // 0.
        const usize capacity = ::fstat(fd, &st) == 0 ? static_cast<usize>(st.st_size) + 1 : 0;
        u8* buffer = static_cast<u8*>(std::malloc(capacity));
        usize len = 0;
        for (;;) {
            // The count shrinks as the buffer fills, so a read that returns less than asked is
            // continued where it stopped and none goes past the capacity.
            const ssize_t n = ::read(fd, buffer + len, capacity - len);
            if (n <= 0) break;
            len += static_cast<usize>(n);
        }
        ::close(fd);
        // Marked as used before the free, so that the allocation and the reads cannot be optimised
        // away.
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
}

void read_ifstream(benchmark::State& state, const std::string& p) {
    for (auto _ : state) {
        // Opening at the end makes tellg return the file size; the seek then goes back to the
        // start for the read.
        std::ifstream in(p, std::ios::binary | std::ios::ate);
        const std::streamsize size = in.tellg();
        in.seekg(0);
        // The vector zeroes its bytes before the read overwrites them, so this case also pays for
        // clearing the whole buffer.
        std::vector<char> buffer(static_cast<usize>(size));
        in.read(buffer.data(), size);
        benchmark::DoNotOptimize(buffer.data());
    }
}

// ---- whole-file write ----

const std::vector<u8>& megabyte() {
    // Built once and shared by both write benchmarks, which fetch it before their timed loops.
    static const std::vector<u8> data(1 << 20, 'w');
    return data;
}

void write_1m_quon(benchmark::State& state) {
    const std::string p = scratch().path("out-quon");
    const quon::path::Path path = path_of(p);
    const quon::Slice<const u8> data(megabyte().data(), megabyte().size());
    for (auto _ : state) {
        quon::io::Result<quon::Unit> r = quon::fs::write(path, data);
        if (r.is_err()) std::abort();
    }
}

void write_1m_libc(benchmark::State& state) {
    const std::string p = scratch().path("out-libc");
    const std::vector<u8>& data = megabyte();
    for (auto _ : state) {
        // Only the first round creates the file. Later rounds find it and truncate it, so they
        // also pay for dropping the previous megabyte.
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) std::abort();
        usize done = 0;
        // write may accept only part of the data. If it took 600000 of the 1048576 bytes, the next
        // call would start there and ask for the other 448576. A result of 0 aborts as well, since
        // the loop would otherwise make no progress.
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n <= 0) std::abort();
            done += static_cast<usize>(n);
        }
        ::close(fd);
    }
}

// ---- directory trees ----

std::string ten_levels(const std::string& top) {
    std::string p = top;
    for (int i = 0; i < 10; ++i) p += "/level" + std::to_string(i);
    return p;
}

// Works from the deepest level up, because rmdir removes only empty directories. Cutting `p` at
// its last slash turns ".../level8/level9" into ".../level8", and the loop ends when `p` has
// shrunk to `top`, which is kept. `p` must begin with `top`.
void remove_ten_levels(std::string p, const std::string& top) {
    while (p.size() > top.size()) {
        if (::rmdir(p.c_str()) != 0) std::abort();
        p.resize(p.rfind('/'));
    }
}

// The library may call this function several times while it settles on an iteration count, so
// `top` can exist already and the result of mkdir is ignored. With `top` in place, every round
// creates exactly the ten levels below it.
void create_dir_all_10_quon(benchmark::State& state) {
    const std::string top = scratch().path("tree-quon");
    ::mkdir(top.c_str(), 0755);
    const std::string deep = ten_levels(top);
    const quon::path::Path path = path_of(deep);
    for (auto _ : state) {
        if (quon::fs::create_dir_all(path).is_err()) std::abort();
        // The tree has to be gone before the next round, or that round would only find existing
        // directories.
        state.PauseTiming();
        remove_ten_levels(deep, top);
        state.ResumeTiming();
    }
}

void create_dir_all_10_std(benchmark::State& state) {
    const std::string top = scratch().path("tree-std");
    ::mkdir(top.c_str(), 0755);
    const std::string deep = ten_levels(top);
    const std::filesystem::path path(deep);
    for (auto _ : state) {
        // create_directories returns false when there was nothing to create, so this also catches
        // levels left over from the round before.
        if (!std::filesystem::create_directories(path)) std::abort();
        state.PauseTiming();
        remove_ten_levels(deep, top);
        state.ResumeTiming();
    }
}

void register_all() {
    const std::string existing = scratch().path("4k");
    // Must stay a name that nothing in the scratch directory uses.
    const std::string missing = scratch().path("missing");
    struct Pair {
        const char* name;
        const std::string* path;
    };
    for (const Pair& c : {Pair{"metadata_existing", &existing}, Pair{"metadata_missing", &missing}}) {
        const std::string n = c.name;
        const std::string p = *c.path;
        // `p` is captured by value: the benchmarks run after register_all has returned, when its
        // local strings no longer exist.
        benchmark::RegisterBenchmark((n + "/quon").c_str(), [p](benchmark::State& s) { metadata_quon(s, p); });
        benchmark::RegisterBenchmark((n + "/libc_statx").c_str(), [p](benchmark::State& s) { metadata_statx(s, p); });
        benchmark::RegisterBenchmark((n + "/libc_stat").c_str(), [p](benchmark::State& s) { metadata_stat(s, p); });
        benchmark::RegisterBenchmark((n + "/std").c_str(), [p](benchmark::State& s) { metadata_std(s, p); });
    }
    // These strings serve both as benchmark names and as file names, so they must match the files
    // that Scratch makes.
    for (const char* size : {"4k", "1m"}) {
        const std::string n = std::string("read_") + size;
        const std::string p = scratch().path(size);
        benchmark::RegisterBenchmark((n + "/quon").c_str(), [p](benchmark::State& s) { read_quon(s, p); });
        benchmark::RegisterBenchmark((n + "/libc").c_str(), [p](benchmark::State& s) { read_libc(s, p); });
        benchmark::RegisterBenchmark((n + "/std").c_str(), [p](benchmark::State& s) { read_ifstream(s, p); });
    }
    benchmark::RegisterBenchmark("write_1m/quon", write_1m_quon);
    benchmark::RegisterBenchmark("write_1m/libc", write_1m_libc);
    benchmark::RegisterBenchmark("create_dir_all_10/quon", create_dir_all_10_quon);
    benchmark::RegisterBenchmark("create_dir_all_10/std", create_dir_all_10_std);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the flags it knows; anything left ends the program here, before
    // register_all has created the scratch directory.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
