// Paths against std::filesystem::path on a corpus of typical paths: 1 to 12
// components, with `.` pieces, repeated and trailing separators and some long
// names.
//
//   iterate       the components, front to back (std: a path built beforehand)
//   iterate_text  the same from the text, which std has to parse into a path first
//   queries       parent, file name and extension
//   compare       equality and ordering of path pairs
//   join          a new path from a base and a relative path
//   push          the same into a buffer that is reused
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "hosted/path/path.hpp"

namespace {

namespace fs = std::filesystem;
using quon::path::Path;
using quon::path::PathBuf;

// The slice is built on the bytes of s, so s has to stay alive and unchanged while the Path is in
// use; do not pass a temporary whose Path is kept.
quon::path::Path view(const std::string& s) {
    return Path::from_bytes(quon::Slice<const quon::u8>(reinterpret_cast<const quon::u8*>(s.data()), s.size()));
}

// The vectors are paired by index: paths[i] with relatives[i] for join and push, left[i] with
// right[i] for compare. Each pair must therefore stay equal in length, since the loops check only
// one of the two sizes.
struct Corpus {
    std::vector<std::string> paths;
    std::vector<std::string> relatives;  // 1 to 4 components, no root
    // Pairs of indices: siblings (same directory), respelled equal paths, and
    // unrelated ones.
    std::vector<std::string> left, right;
};

// The seed is fixed, but the standard leaves the algorithm of uniform_int_distribution to the
// library. The corpus repeats from run to run with one standard library and may differ with
// another.
Corpus make_corpus() {
    static const char* const NAMES[] = {
        "usr",      "lib",       "x86_64-linux-gnu", "home",      "alice",     "projects", "src",
        "main.cpp", "include",   "build",            "Documents", ".config",   "share",    "file.tar.gz",
        "README.md", "libquon.so.0.1.0", "a", "tmp", "var", "log",
        "a_rather_long_directory_name_that_goes_on_for_a_while_0123456789",
        "another-quite-long-file-name-with-several-dots.backup.2021-03-04.tar.xz",
    };
    std::mt19937 rng(42);
    // Returns 0 to n - 1; the distribution includes both bounds, and n must be at least 1.
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto piece = [&]() -> std::string {
        // One piece in twenty is "." and one is ".."; the other eighteen are names from the table.
        const int r = pick(20);
        if (r == 0) return ".";
        if (r == 1) return "..";
        return NAMES[pick(static_cast<int>(std::size(NAMES)))];
    };
    auto separator = [&]() -> std::string { return pick(8) == 0 ? "//" : "/"; };

    Corpus c;
    for (int i = 0; i < 512; ++i) {
        std::string s;
        // Values 0 and 1 make half of the paths absolute, 2 gives a leading "./", and 3 leaves the
        // path to start with its first piece.
        const int start = pick(4);
        if (start <= 1) s = "/";
        if (start == 2) s = "./";
        const int n = 1 + pick(12);
        for (int k = 0; k < n; ++k) {
            if (k > 0) s += separator();
            s += piece();
        }
        if (pick(6) == 0) s += "/";
        c.paths.push_back(s);

        std::string rel;
        // m is drawn once, in the initializer, so the length is fixed before the loop runs. Only
        // plain names joined by single separators are used, so the result is never absolute; with
        // std, an absolute right side would replace the base instead of extending it.
        for (int k = 0, m = 1 + pick(4); k < m; ++k) {
            if (k > 0) rel += "/";
            rel += NAMES[pick(static_cast<int>(std::size(NAMES)))];
        }
        c.relatives.push_back(rel);
    }
    // A second pass, because the unrelated partner may come from any index, including later ones.
    // paths no longer grows here, so the reference a stays valid while left and right are filled.
    for (size_t i = 0; i < c.paths.size(); ++i) {
        const std::string& a = c.paths[i];
        std::string b;
        switch (i % 3) {
            case 0: {  // a sibling: the last name replaced
                const fs::path p(a);
                // "/usr/lib" becomes "/usr/sibling.txt". With a trailing separator the last
                // element is empty for std, so "/usr/lib/" becomes "/usr/lib/sibling.txt".
                b = (p.parent_path() / "sibling.txt").native();
                break;
            }
            case 1: {  // the same components, spelled with doubled separators
                // "/usr//lib" turns into "//usr////lib", so a comparison of raw bytes would not
                // find the two equal.
                for (char ch : a) {
                    b += ch;
                    if (ch == '/') b += '/';
                }
                break;
            }
            // i = 2 is paired with path 17 and i = 5 with path 38. The distance 6 * i + 3 is odd
            // and there are 512 paths, so an index is never paired with itself.
            default: b = c.paths[(i * 7 + 3) % c.paths.size()];
        }
        c.left.push_back(a);
        c.right.push_back(b);
    }
    return c;
}

// Every benchmark calls this before its timed loop, so generating the corpus is not measured, and
// both sides work on the same texts.
const Corpus& corpus() {
    static const Corpus c = make_corpus();
    return c;
}

// Adding up the part lengths makes the result depend on each component, so the walk cannot be
// dropped.
void iterate_quon(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& s : c.paths)
            for (quon::ffi::OsStr part : view(s)) total += part.len();
        benchmark::DoNotOptimize(total);
    }
    // Counts paths, not loop passes: one pass handles the whole corpus, and the items rate reads
    // as paths per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.paths.size()));
    // Describes the corpus in the report, outside the timed loop. Empty parts are left out of the
    // count, as the comparison adds 0 or 1.
    size_t bytes = 0, parts = 0;
    for (const std::string& s : c.paths) {
        bytes += s.size();
        for (quon::ffi::OsStr part : view(s)) parts += part.len() != 0;
    }
    state.counters["bytes_per_path"] = static_cast<double>(bytes) / static_cast<double>(c.paths.size());
    state.counters["parts_per_path"] = static_cast<double>(parts) / static_cast<double>(c.paths.size());
}

void iterate_std(benchmark::State& state) {
    const Corpus& c = corpus();
    // Converting the texts here keeps the cost of construction out of the figure; iterate_text_std
    // is the variant that includes it.
    std::vector<fs::path> built(c.paths.begin(), c.paths.end());
    for (auto _ : state) {
        size_t total = 0;
        for (const fs::path& p : built)
            for (const fs::path& part : p) total += part.native().size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.paths.size()));
}

void iterate_text_std(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& s : c.paths) {
            // The path is built and destroyed for each text inside the timed loop, which is the
            // difference from iterate_std.
            const fs::path p(s);
            for (const fs::path& part : p) total += part.native().size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.paths.size()));
}

void queries_quon(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        size_t total = 0;
        for (const std::string& s : c.paths) {
            const Path p = view(s);
            const quon::Option<Path> parent = p.parent();
            const quon::Option<quon::ffi::OsStr> name = p.file_name();
            const quon::Option<quon::ffi::OsStr> ext = p.extension();
            // value() is read only after is_some(), and an absent parent, name or extension counts
            // as length 0.
            total += (parent.is_some() ? parent.value().len() : 0) + (name.is_some() ? name.value().len() : 0) +
                     (ext.is_some() ? ext.value().len() : 0);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.paths.size()));
}

void queries_std(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<fs::path> built(c.paths.begin(), c.paths.end());
    for (auto _ : state) {
        size_t total = 0;
        // Each std query returns a new path object, whose creation and destruction belong to the
        // measured cost. The temporaries live until the end of the full expression, so the
        // references from native() stay valid. An absent part is an empty path and adds 0.
        for (const fs::path& p : built)
            total += p.parent_path().native().size() + p.filename().native().size() + p.extension().native().size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.paths.size()));
}

void compare_quon(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        int total = 0;
        for (size_t i = 0; i < c.left.size(); ++i) {
            const Path a = view(c.left[i]), b = view(c.right[i]);
            // Runs equality and ordering separately for each pair. Of the 512 pairs, 171 are
            // siblings, 171 respelled and 170 unrelated, so early and late differences both occur.
            total += (a == b) + ((a <=> b) < 0);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.left.size()));
}

void compare_std(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<fs::path> left(c.left.begin(), c.left.end()), right(c.right.begin(), c.right.end());
    for (auto _ : state) {
        int total = 0;
        for (size_t i = 0; i < left.size(); ++i) total += (left[i] == right[i]) + (left[i].compare(right[i]) < 0);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.left.size()));
}

void join_quon(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        size_t total = 0;
        for (size_t i = 0; i < c.paths.size(); ++i) {
            // A new PathBuf is made and released for each pair; push_quon does the same work with
            // one buffer.
            const PathBuf joined = view(c.paths[i]).join(view(c.relatives[i]));
            total += joined.as_path().len();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.paths.size()));
}

void join_std(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<fs::path> bases(c.paths.begin(), c.paths.end()), rels(c.relatives.begin(), c.relatives.end());
    for (auto _ : state) {
        size_t total = 0;
        // The operator adds a separator only where one is needed: "/usr" and "/usr/" joined with
        // "lib" both give "/usr/lib".
        for (size_t i = 0; i < bases.size(); ++i) total += (bases[i] / rels[i]).native().size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.paths.size()));
}

void push_quon(benchmark::State& state) {
    const Corpus& c = corpus();
    // Declared outside the loops so that one buffer serves all pairs and all iterations.
    PathBuf buf;
    for (auto _ : state) {
        size_t total = 0;
        for (size_t i = 0; i < c.paths.size(); ++i) {
            buf.clear();
            buf.push(view(c.paths[i]));
            buf.push(view(c.relatives[i]));
            total += buf.as_path().len();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.paths.size()));
}

void push_std(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<fs::path> bases(c.paths.begin(), c.paths.end()), rels(c.relatives.begin(), c.relatives.end());
    fs::path buf;
    for (auto _ : state) {
        size_t total = 0;
        for (size_t i = 0; i < bases.size(); ++i) {
            // Needed before each base: a relative base would otherwise be appended to the previous
            // result.
            buf.clear();
            buf /= bases[i];
            buf /= rels[i];
            total += buf.native().size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.paths.size()));
}

BENCHMARK(iterate_quon)->Name("iterate/quon");
BENCHMARK(iterate_std)->Name("iterate/std");
// The same function is registered under a second name because it already starts from the text; it
// is the peer for both std variants.
BENCHMARK(iterate_quon)->Name("iterate_text/quon");
BENCHMARK(iterate_text_std)->Name("iterate_text/std");
BENCHMARK(queries_quon)->Name("queries/quon");
BENCHMARK(queries_std)->Name("queries/std");
BENCHMARK(compare_quon)->Name("compare/quon");
BENCHMARK(compare_std)->Name("compare/std");
BENCHMARK(join_quon)->Name("join/quon");
BENCHMARK(join_std)->Name("join/std");
BENCHMARK(push_quon)->Name("push/quon");
BENCHMARK(push_std)->Name("push/std");

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
