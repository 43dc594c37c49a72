// Splitting a 1 MiB text into lines, comma-separated fields and words,
// beside a hand loop over `std::string_view` that does the same with the C
// library's `memchr` (lines, fields) or a byte test (words).
//
// Every implementation sums the lengths of the pieces and counts them, so
// that no piece can be skipped; the sums are checked to agree once, before
// the runs. The text is ASCII, where White_Space and the six ASCII
// white-space bytes tested by the hand loop are the same set.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include "base/str/ops.hpp"

namespace {

using quon::usize;

// Lines of English-like words, 0 to 16 words each, with a comma after some
// words and the odd run of several spaces.
const std::string& text() {
    static const std::string t = [] {
        static const char* const words[] = {"the",     "of",       "and",     "to",      "in",       "a",
                                            "is",      "that",     "for",     "it",      "as",       "was",
                                            "with",    "be",       "by",      "on",      "not",      "he",
                                            "runtime", "library",  "formats", "values",  "into",     "text",
                                            "between", "language", "example", "without", "however",  "several",
                                            "system",  "process",  "number",  "public",  "question", "certain"};
        std::mt19937 rng(11);
        std::string out;
        while (out.size() < (1u << 20)) {
            const unsigned n = rng() % 17;
            for (unsigned w = 0; w < n; ++w) {
                if (w) out += rng() % 13 == 0 ? "   " : " ";
                out += words[rng() % (sizeof words / sizeof *words)];
                if (rng() % 5 == 0) out += ',';
            }
            out += '\n';
        }
        return out;
    }();
    return t;
}

struct Tally {
    usize pieces = 0;
    usize bytes = 0;
    bool operator==(const Tally&) const = default;
};

quon::str as_str(const std::string& s) { return quon::str::from_utf8_unchecked(s.data(), s.size()); }

// --- The library ----------------------------------------------------------

Tally lines_quon(const std::string& s) {
    Tally t;
    for (quon::str line : quon::text::lines(as_str(s))) {
        ++t.pieces;
        t.bytes += line.len();
    }
    return t;
}
Tally split_char_quon(const std::string& s) {
    Tally t;
    for (quon::str field : quon::text::split(as_str(s), U',')) {
        ++t.pieces;
        t.bytes += field.len();
    }
    return t;
}
Tally split_whitespace_quon(const std::string& s) {
    Tally t;
    for (quon::str word : quon::text::split_whitespace(as_str(s))) {
        ++t.pieces;
        t.bytes += word.len();
    }
    return t;
}

// --- Hand loops -----------------------------------------------------------

// Lines ending in "\n" or "\r\n"; a final line without an ending counts, a
// final empty one does not.
Tally lines_hand(const std::string& s) {
    Tally t;
    std::string_view rest(s);
    while (!rest.empty()) {
        const void* nl = std::memchr(rest.data(), '\n', rest.size());
        const usize len = nl ? static_cast<usize>(static_cast<const char*>(nl) - rest.data()) : rest.size();
        std::string_view line = rest.substr(0, len);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++t.pieces;
        t.bytes += line.size();
        rest.remove_prefix(nl ? len + 1 : len);
    }
    return t;
}
// Every piece between commas, the empty last one included.
Tally split_char_hand(const std::string& s) {
    Tally t;
    std::string_view rest(s);
    for (;;) {
        const void* comma = std::memchr(rest.data(), ',', rest.size());
        if (comma == nullptr) {
            ++t.pieces;
            t.bytes += rest.size();
            return t;
        }
        const usize len = static_cast<usize>(static_cast<const char*>(comma) - rest.data());
        ++t.pieces;
        t.bytes += len;
        rest.remove_prefix(len + 1);
    }
}
bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Runs of bytes between white-space bytes; no empty words.
Tally split_whitespace_hand(const std::string& s) {
    Tally t;
    std::string_view v(s);
    usize i = 0;
    const usize n = v.size();
    while (i < n) {
        while (i < n && is_space(static_cast<unsigned char>(v[i]))) ++i;
        const usize start = i;
        while (i < n && !is_space(static_cast<unsigned char>(v[i]))) ++i;
        if (i > start) {
            ++t.pieces;
            t.bytes += i - start;
        }
    }
    return t;
}

template <Tally (*Split)(const std::string&)>
void run(benchmark::State& state) {
    const std::string& s = text();
    for (auto _ : state) {
        Tally t = Split(s);
        benchmark::DoNotOptimize(t);
    }
    state.counters["pieces"] = static_cast<double>(Split(s).pieces);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.size()));
}

BENCHMARK(run<lines_quon>)->Name("lines/quon");
BENCHMARK(run<lines_hand>)->Name("lines/hand");
BENCHMARK(run<split_char_quon>)->Name("split_char/quon");
BENCHMARK(run<split_char_hand>)->Name("split_char/hand");
BENCHMARK(run<split_whitespace_quon>)->Name("split_whitespace/quon");
BENCHMARK(run<split_whitespace_hand>)->Name("split_whitespace/hand");

}  // namespace

int main(int argc, char** argv) {
    const std::string& s = text();
    if (!(lines_quon(s) == lines_hand(s)) || !(split_char_quon(s) == split_char_hand(s)) ||
        !(split_whitespace_quon(s) == split_whitespace_hand(s))) {
        std::fprintf(stderr, "the implementations disagree on the pieces\n");
        return EXIT_FAILURE;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
