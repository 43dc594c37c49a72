// Directory listing, file copying and tree removal against the raw system
// calls and the C++ standard library's file system.
//
//   list_10k        10^4 names with the file type of each
//   copy_64MiB      onto an existing file (page cache warm)
//   copy_4KiB       the same for a small file, where the per-file calls
//                   dominate; the "calls" counter is the number of system
//                   calls one copy makes
//   remove_dir_all_1000   a tree of 1000 entries (10 directories of 99
//                   files), rebuilt outside the timed region
//
// Everything runs in one temporary directory under /tmp (the local disk),
// removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "hosted/fs/fs.hpp"
#include "hosted/sys/unix/fault_control.hpp"

namespace {

namespace sfs = std::filesystem;
using quon::u8;

quon::path::Path path_of(const std::string& s) {
    return quon::path::Path::from_bytes(quon::Slice<const u8>(reinterpret_cast<const u8*>(s.data()), s.size()));
}

void write_file(const std::string& path, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) std::abort();
    std::string block(1 << 16, 'q');
    for (std::size_t done = 0; done < size;) {
        const std::size_t n = std::min(block.size(), size - done);
        if (::write(fd, block.data(), n) != static_cast<ssize_t>(n)) std::abort();
        done += n;
    }
    ::close(fd);
}

// The scratch directory, made once and removed at exit. The name lives on
// the heap for good, so that it is still there when the exit handler runs.
const std::string& scratch() {
    static const std::string* const dir = [] {
        std::string* t = new std::string("/tmp/quon-bench-fs-tree-XXXXXX");
        if (::mkdtemp(t->data()) == nullptr) std::abort();
        std::atexit([] {
            std::error_code ignored;
            sfs::remove_all(*dir, ignored);
        });
        return t;
    }();
    return *dir;
}

// 10^4 empty files and a few directories.
const std::string& listing_dir() {
    static const std::string dir = [] {
        const std::string d = scratch() + "/list";
        sfs::create_directory(d);
        for (int i = 0; i < 10000; ++i) {
            const std::string name = d + "/entry-" + std::to_string(i);
            if (i % 100 == 0)
                sfs::create_directory(name);
            else
                write_file(name, 0);
        }
        return d;
    }();
    return dir;
}

void list_10k_quon(benchmark::State& state) {
    const quon::path::Path dir = path_of(listing_dir());
    for (auto _ : state) {
        int dirs = 0;
        quon::io::Result<quon::fs::ReadDir> listing = quon::fs::read_dir(dir);
        for (quon::io::Result<quon::fs::DirEntry>& e : listing.value())
            dirs += e.value().file_type().value().is_dir();
        benchmark::DoNotOptimize(dirs);
    }
}

void list_10k_libc(benchmark::State& state) {
    const std::string& dir = listing_dir();
    for (auto _ : state) {
        int dirs = 0;
        DIR* d = ::opendir(dir.c_str());
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.' && (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0')))
                continue;
            dirs += e->d_type == DT_DIR;
        }
        ::closedir(d);
        benchmark::DoNotOptimize(dirs);
    }
}

void list_10k_std(benchmark::State& state) {
    const sfs::path dir = listing_dir();
    for (auto _ : state) {
        int dirs = 0;
        for (const sfs::directory_entry& e : sfs::directory_iterator(dir)) dirs += e.is_directory();
        benchmark::DoNotOptimize(dirs);
    }
}

struct CopyFiles {
    std::string from, to;
};

const CopyFiles& copy_files(std::size_t size) {
    static CopyFiles big, small;
    CopyFiles& f = size > 4096 ? big : small;
    if (f.from.empty()) {
        f.from = scratch() + "/copy-from-" + std::to_string(size);
        f.to = scratch() + "/copy-to-" + std::to_string(size);
        write_file(f.from, size);
        write_file(f.to, size);
    }
    return f;
}

void copy_quon(benchmark::State& state) {
    const CopyFiles& f = copy_files(static_cast<std::size_t>(state.range(0)));
    const quon::path::Path from = path_of(f.from), to = path_of(f.to);
    for (auto _ : state) {
        quon::io::Result<quon::u64> r = quon::fs::copy(from, to);
        if (r.is_err()) state.SkipWithError("copy failed");
        benchmark::DoNotOptimize(r);
    }
    // The calls one copy makes, counted by the library's own call record.
    quon::sys::unix::fault::record();
    (void)quon::fs::copy(from, to);
    quon::usize calls = 0;
    (void)quon::sys::unix::fault::records(calls);
    quon::sys::unix::fault::reset();
    state.counters["calls"] = static_cast<double>(calls);
}

void copy_libc(benchmark::State& state) {
    const CopyFiles& f = copy_files(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const int in = ::open(f.from.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(f.to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::size_t total = 0;
        for (ssize_t n; (n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0)) > 0;) total += n;
        ::close(in);
        ::close(out);
        benchmark::DoNotOptimize(total);
    }
    state.counters["calls"] = 6;  // open, open, copy_file_range until 0 (2), close, close
}

void copy_std(benchmark::State& state) {
    const CopyFiles& f = copy_files(static_cast<std::size_t>(state.range(0)));
    const sfs::path from = f.from, to = f.to;
    for (auto _ : state) {
        bool r = sfs::copy_file(from, to, sfs::copy_options::overwrite_existing);
        benchmark::DoNotOptimize(r);
    }
}

// 10 directories of 99 files each and the directories themselves: 1000
// entries below the top.
void build_tree(const std::string& top) {
    sfs::create_directory(top);
    for (int d = 0; d < 10; ++d) {
        const std::string dir = top + "/d" + std::to_string(d);
        sfs::create_directory(dir);
        for (int i = 0; i < 99; ++i) write_file(dir + "/f" + std::to_string(i), 0);
    }
}

void remove_dir_all_1000_quon(benchmark::State& state) {
    const std::string top = scratch() + "/tree";
    for (auto _ : state) {
        state.PauseTiming();
        build_tree(top);
        state.ResumeTiming();
        quon::io::Result<quon::Unit> r = quon::fs::remove_dir_all(path_of(top));
        if (r.is_err()) state.SkipWithError("remove_dir_all failed");
        benchmark::DoNotOptimize(r);
    }
}

void remove_dir_all_1000_std(benchmark::State& state) {
    const std::string top = scratch() + "/tree";
    for (auto _ : state) {
        state.PauseTiming();
        build_tree(top);
        state.ResumeTiming();
        auto n = sfs::remove_all(top);
        benchmark::DoNotOptimize(n);
    }
}

}  // namespace

BENCHMARK(list_10k_quon)->Name("list_10k/quon")->Unit(benchmark::kMicrosecond);
BENCHMARK(list_10k_libc)->Name("list_10k/libc")->Unit(benchmark::kMicrosecond);
BENCHMARK(list_10k_std)->Name("list_10k/std")->Unit(benchmark::kMicrosecond);
BENCHMARK(copy_quon)->Name("copy_64MiB/quon")->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(copy_libc)->Name("copy_64MiB/libc")->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(copy_std)->Name("copy_64MiB/std")->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(copy_quon)->Name("copy_4KiB/quon")->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(copy_libc)->Name("copy_4KiB/libc")->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(copy_std)->Name("copy_4KiB/std")->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(remove_dir_all_1000_quon)->Name("remove_dir_all_1000/quon")->Unit(benchmark::kMicrosecond);
BENCHMARK(remove_dir_all_1000_std)->Name("remove_dir_all_1000/std")->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
