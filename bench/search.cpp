// Byte and substring search against the C library and the C++ library.
//
// Byte search: the byte sought is the last (memchr) or first (memrchr) byte of
// the text, so each call scans the whole text. Substring search: every
// implementation counts the non-overlapping occurrences of one needle in the
// same haystack.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/slice/memchr.hpp"
#include "base/str/ops.hpp"

namespace {

using quon::u8;
using quon::usize;

// Exactly one byte differs from the filler, so a scan from the far end meets no early hit. With n
// = 16 the 'z' lands at index 15 when hit_at_end is true and at index 0 otherwise. The test on n
// keeps n - 1 from wrapping around when the text is empty.
std::vector<u8> byte_text(usize n, bool hit_at_end) {
    std::vector<u8> v(n, 'a');
    if (n) v[hit_at_end ? n - 1 : 0] = 'z';
    return v;
}

void memchr_quon(benchmark::State& state) {
    auto v = byte_text(static_cast<usize>(state.range(0)), true);
    quon::Slice<const u8> s(v.data(), v.size());
    for (auto _ : state) {
        // Without this barrier the compiler could see that the slice stays the same and move the
        // search out of the loop. The barrier on the result below keeps the call from being
        // dropped as unused.
        benchmark::DoNotOptimize(s);
        auto r = quon::slice::memchr('z', s);
        benchmark::DoNotOptimize(r);
    }
    // The hit sits at the far end, so one iteration really reads range(0) bytes and the reported
    // bytes per second is the true scan rate.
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
        // memrchr is a GNU extension rather than standard C++, hence the global qualifier. It
        // walks down from p + size, so the 'z' at index 0 is the last byte it examines.
        const void* r = ::memrchr(p, 'z', v.size());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void register_byte_search() {
    // The size appears in the name and is also passed with Arg, which hands it to the function as
    // state.range(0). The benchmark library stores its own copy of the name, so the temporary
    // string may die at the end of the statement.
    for (long n : {16L, 256L, 65536L}) {
        std::string size = std::to_string(n);
        benchmark::RegisterBenchmark(("memchr_" + size + "/quon").c_str(), memchr_quon)->Arg(n);
        benchmark::RegisterBenchmark(("memchr_" + size + "/libc").c_str(), memchr_libc)->Arg(n);
        benchmark::RegisterBenchmark(("memrchr_" + size + "/quon").c_str(), memrchr_quon)->Arg(n);
        benchmark::RegisterBenchmark(("memrchr_" + size + "/libc").c_str(), memrchr_libc)->Arg(n);
    }
}

// --- Substring search -------------------------------------------------------

// Text made of common English words with punctuation, about 1 MiB.
std::string english_text() {
    static const char* const words[] = {
        "the",    "of",      "and",    "to",      "in",       "a",      "is",     "that",   "for",    "it",
        "as",     "was",     "with",   "be",      "by",       "on",     "not",    "he",     "I",      "this",
        "are",    "or",      "his",    "from",    "at",       "which",  "but",    "have",   "an",     "had",
        "they",   "you",     "were",   "their",   "one",      "all",    "we",     "can",    "her",    "has",
        "there",  "been",    "if",     "more",    "when",     "will",   "would",  "who",    "so",     "no",
        "people", "between", "through", "government", "development", "language", "example", "without",
        "however", "several", "political", "thought", "important", "following", "themselves", "according",
        "children", "general", "company", "possible", "information", "something", "interest", "national",
        "water",  "history", "public", "number",  "system",   "process", "question", "whether", "certain"};
    // The seed is fixed and the standard defines the output of mt19937, so repeated calls return
    // the same text. The needle lengths 4, 16 and 64 are therefore measured against identical
    // haystacks.
    std::mt19937 rng(5);
    std::string t;
    // The length is tested before a word is added, so the text ends slightly past 1,048,576 bytes,
    // after a whole word and its separator. One separator in 20 is a full stop, one is a comma and
    // the other 18 are plain spaces, on average.
    while (t.size() < (1u << 20)) {
        t += words[rng() % (sizeof words / sizeof *words)];
        unsigned r = rng() % 20;
        t += r == 0 ? ". " : r == 1 ? ", " : " ";
    }
    return t;
}

// Four letters drawn evenly make short needles frequent and long ones rare. A 4-byte needle has
// 4^4 = 256 possible values, so about 4096 occurrences are expected in 2^20 bytes, while a 16-byte
// needle will most likely occur just where it was cut out.
std::string dna_text() {
    std::mt19937 rng(6);
    std::string t(1u << 20, 'A');
    for (char& c : t) c = "ACGT"[rng() % 4];
    return t;
}

struct Case {
    std::string haystack;
    std::string needle;
};

// n must be at least 1, because the periodic case computes n - 1 in unsigned arithmetic. A kind
// that is none of the three names tested falls through to the DNA text.
Case make_case(const std::string& kind, usize n) {
    if (kind == "periodic") {
        // A run of one byte and a needle that fails only at its last byte:
        // quadratic for a search that restarts after each mismatch.
        return {std::string(1u << 20, 'a'), std::string(n - 1, 'a') + "b"};
    }
    if (kind == "periodic_inner") {
        // The same run, with the odd byte a quarter into the needle: every
        // start agrees on the needle's first, middle and last bytes.
        std::string needle(n, 'a');
        // With n = 4 the needle is "abaa", with n = 16 the odd byte is at index 4, and with n = 64
        // at index 16. The haystack holds no 'b', so the expected count is 0 here, as in the plain
        // periodic case.
        needle[n / 4] = 'b';
        return {std::string(1u << 20, 'a'), needle};
    }
    // The cut starts at size / 2 + 7, which is offset 524295 for the DNA text. The haystack is far
    // longer than that plus 64, so substr returns the full n bytes.
    std::string h = kind == "english" ? english_text() : dna_text();
    // A needle cut from the middle of the text, so it occurs at least once.
    std::string needle = h.substr(h.size() / 2 + 7, n);
    return {h, needle};
}

// The count from the last iteration is published as "matches", which lets the implementations be
// compared for the same case. Nothing here stops the run if they differ. Throughput is based on
// the haystack size, whatever the number of matches.
template <class Count>
void run_search(benchmark::State& state, const Case& c, Count count) {
    usize found = 0;
    for (auto _ : state) {
        found = count(c.haystack, c.needle);
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = static_cast<double>(found);
    state.SetBytesProcessed(state.iterations() * static_cast<long>(c.haystack.size()));
}

// The searcher is built inside the timed call, so any preparation of the needle is part of the
// result. Both strings are plain ASCII and hence valid UTF-8, which is what the unchecked
// conversion needs. The searcher keeps its place between calls, so the loop just counts until it
// yields none.
usize count_quon(const std::string& h, const std::string& n) {
    quon::text::StrSearcher s(quon::str::from_utf8_unchecked(h.data(), h.size()),
                              quon::str::from_utf8_unchecked(n.data(), n.size()));
    usize k = 0;
    while (s.next_match().is_some()) ++k;
    return k;
}
// The needle must not be empty: memmem would then match at p without moving it, and the loop would
// not end. The search is called afresh after every hit on what is left of the haystack.
usize count_memmem(const std::string& h, const std::string& n) {
    usize k = 0;
    const char* p = h.data();
    const char* end = h.data() + h.size();
    while (const void* hit = memmem(p, static_cast<usize>(end - p), n.data(), n.size())) {
        ++k;
        // Stepping over the whole hit keeps the occurrences from overlapping: "aa" in "aaaa"
        // counts 2, not 3.
        p = static_cast<const char*>(hit) + n.size();
    }
    return k;
}
usize count_string_view(const std::string& h, const std::string& n) {
    std::string_view hv(h), nv(n);
    usize k = 0;
    // Searching again from at + nv.size() gives the same non-overlapping count as the memmem loop.
    // A hit at the very end makes that position equal to the length, where find returns npos for a
    // non-empty needle.
    for (usize at = hv.find(nv); at != std::string_view::npos; at = hv.find(nv, at + nv.size())) ++k;
    return k;
}
usize count_horspool(const std::string& h, const std::string& n) {
    // The skip table is built once per call and reused for later hits, and its cost is timed. The
    // searcher keeps iterators into the needle, so the needle must outlive it.
    std::boyer_moore_horspool_searcher searcher(n.begin(), n.end());
    usize k = 0;
    auto it = h.begin();
    for (;;) {
        auto [first, last] = searcher(it, h.end());
        // A failed search returns the end of the haystack for both iterators. On success, last is
        // one past the hit, so continuing there skips overlaps.
        if (first == h.end()) break;
        ++k;
        it = last;
    }
    return k;
}

void register_substring_search() {
    for (const char* kind : {"english", "dna", "periodic", "periodic_inner"}) {
        for (usize n : {4u, 16u, 64u}) {
            const std::string name = std::string(kind) + "_" + std::to_string(n);
            Case c = make_case(kind, n);
            // The closure captures c by value because c dies at the end of this loop pass, while
            // the benchmark runs later from main. Every registration thus owns its own haystack of
            // about 1 MiB, 48 of them over 4 kinds, 3 lengths and 4 implementations.
            benchmark::RegisterBenchmark((name + "/quon").c_str(),
                                         [c](benchmark::State& st) { run_search(st, c, count_quon); });
            benchmark::RegisterBenchmark((name + "/libc").c_str(),
                                         [c](benchmark::State& st) { run_search(st, c, count_memmem); });
            benchmark::RegisterBenchmark((name + "/std").c_str(),
                                         [c](benchmark::State& st) { run_search(st, c, count_string_view); });
            benchmark::RegisterBenchmark((name + "_horspool/std").c_str(),
                                         [c](benchmark::State& st) { run_search(st, c, count_horspool); });
        }
    }
}

}  // namespace

// Registration has to come before the run, which picks from the benchmarks known by then. The
// texts are built during registration, so even a run filtered to one case pays for them at
// start-up.
int main(int argc, char** argv) {
    register_byte_search();
    register_substring_search();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
