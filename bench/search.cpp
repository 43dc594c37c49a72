// Byte and substring search against the C library and the C++ library.
//
// Byte search: the byte sought is the last (memchr) or first (memrchr) byte of
// the text, so each call scans the whole text. Substring search: every
// implementation counts the non-overlapping occurrences of one needle in the
// same haystack.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/slice/memchr.hpp"

namespace {

using quon::u8;
using quon::usize;

std::vector<u8> byte_text(usize n, bool hit_at_end) {
    std::vector<u8> v(n, 'a');
    if (n) v[hit_at_end ? n - 1 : 0] = 'z';
    return v;
}

void memchr_quon(benchmark::State& state) {
    auto v = byte_text(static_cast<usize>(state.range(0)), true);
    quon::Slice<const u8> s(v.data(), v.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(s);
        auto r = quon::slice::memchr('z', s);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
void memchr_libc(benchmark::State& state) {
    auto v = byte_text(static_cast<usize>(state.range(0)), true);
    const u8* p = v.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        const void* r = std::memchr(p, 'z', v.size());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
void memrchr_quon(benchmark::State& state) {
    auto v = byte_text(static_cast<usize>(state.range(0)), false);
    quon::Slice<const u8> s(v.data(), v.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(s);
        auto r = quon::slice::memrchr('z', s);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
void memrchr_libc(benchmark::State& state) {
    auto v = byte_text(static_cast<usize>(state.range(0)), false);
    const u8* p = v.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        const void* r = ::memrchr(p, 'z', v.size());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void register_byte_search() {
    for (long n : {16L, 256L, 65536L}) {
        std::string size = std::to_string(n);
        benchmark::RegisterBenchmark(("memchr_" + size + "/quon").c_str(), memchr_quon)->Arg(n);
        benchmark::RegisterBenchmark(("memchr_" + size + "/libc").c_str(), memchr_libc)->Arg(n);
        benchmark::RegisterBenchmark(("memrchr_" + size + "/quon").c_str(), memrchr_quon)->Arg(n);
        benchmark::RegisterBenchmark(("memrchr_" + size + "/libc").c_str(), memrchr_libc)->Arg(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_byte_search();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
