// The ordered map against std::map and absl::btree_map, on 10^3, 10^5 and
// 10^6 random u64 keys (u64 values):
//   insert      - n insertions into an empty map (its destruction untimed);
//   lookup_hit  - lookups of present keys in random order, at least 10^5 of
//                 them so that no branch predictor learns a small map's
//                 lookups by heart;
//   lookup_miss - as many lookups of absent keys (present keys are even,
//                 absent ones odd);
//   iterate     - one full in-order walk summing keys and values;
//   remove      - n removals in random order until empty (the build untimed).
// and the same five cases on the library's own instance, 10^4
// environment-like names (OS strings) to optional OS strings, with the peers
// holding the same types under the same byte-wise order (`env_<case>_1e4`).
// Names are `<case>_<n>/<implementation>`.
#include <benchmark/benchmark.h>

#include <absl/container/btree_map.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "heap/collections/btree/map.hpp"
#include "hosted/process/env_map.hpp"

namespace {

using quon::u64;
using quon::usize;

// Has the same insert, find, erase and sum as PeerMap, so each benchmark template is written once
// and takes the map type as M. The calls are bound at compile time, which keeps dispatch cost out
// of the measured loops.
struct QuonMap {
    quon::collections::BTreeMap<u64, u64> map;
    void insert(u64 k, u64 v) { benchmark::DoNotOptimize(map.insert(k, v)); }
    const u64* find(u64 k) const { return map.get(k); }
    bool erase(u64 k) { return map.remove(k).is_some(); }
    u64 sum() const {
        u64 s = 0;
        // The XOR makes the walk read both key and value of every pair; the sum may wrap, which is
        // well defined for u64.
        for (const auto& [k, v] : map) s += k ^ v;
        return s;
    }
};

// Map has to offer insert_or_assign, find and an erase by key that returns the number of removed
// entries, as std::map and absl::btree_map do.
template <class Map>
struct PeerMap {
    Map map;
    void insert(u64 k, u64 v) { map.insert_or_assign(k, v); }
    const u64* find(u64 k) const {
        // The end iterator becomes a null pointer, so callers test a hit in the same way as with
        // QuonMap. The pointer refers into the map and must not be kept across changes to it.
        auto it = map.find(k);
        return it == map.end() ? nullptr : &it->second;
    }
    bool erase(u64 k) { return map.erase(k) != 0; }
    u64 sum() const {
        u64 s = 0;
        for (const auto& [k, v] : map) s += k ^ v;
        return s;
    }
};
using StdMap = PeerMap<std::map<u64, u64>>;
using AbslMap = PeerMap<absl::btree_map<u64, u64>>;

// n distinct even keys in random order, and as many odd keys.
struct Keys {
    // Insertion order; exactly n keys, without duplicates.
    std::vector<u64> present;
    // The first n entries are a permutation of `present`, which bench_remove relies on. Any
    // entries after them are repeats: with n = 1000 there are 99000 of them.
    std::vector<u64> shuffled;
    // As long as `shuffled`; a key may occur twice here, which does no harm to a lookup that
    // misses.
    std::vector<u64> absent;
};

// Builds the keys for a size once and hands the same set to every implementation; seeding with n
// gives the same keys in each run. The returned reference stays valid when other sizes are added,
// because std::map does not move its elements. n must not be 0, since the top-up of `shuffled`
// takes a remainder by n.
const Keys& keys_for(usize n) {
    static std::map<usize, Keys> cache;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    std::mt19937_64 rng(n);
    Keys k;
    std::vector<u64> all;
    // Each pass fills up to n, then sorts and drops duplicates. If 1000 draws contain one
    // duplicate, 999 keys remain and the next pass draws one more, so the loop ends with exactly n
    // distinct keys.
    while (all.size() < n) {
        // Clearing the lowest bit makes the key even, for example 7 becomes 6.
        for (usize i = all.size(); i < n; ++i) all.push_back(rng() & ~u64{1});
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
    }
    // The keys are sorted at this point; without this shuffle the maps would be filled in
    // ascending order.
    std::shuffle(all.begin(), all.end(), rng);
    k.present = all;
    k.shuffled = all;
    // A second shuffle, so that lookups and removals do not follow the insertion order.
    std::shuffle(k.shuffled.begin(), k.shuffled.end(), rng);
    // At least 10^5 probes, so that the branch predictor cannot learn the
    // path of every lookup of a small map by heart.
    const usize probes = std::max<usize>(n, 100000);
    while (k.shuffled.size() < probes) k.shuffled.push_back(all[rng() % n]);
    // Setting the lowest bit makes the key odd, so it can never equal a present one.
    for (usize i = 0; i < probes; ++i) k.absent.push_back(rng() | 1);
    return cache.emplace(n, std::move(k)).first->second;
}

template <class M>
void fill(M& m, const Keys& k) {
    // The value is the insertion index. As the keys are distinct, no insertion overwrites another
    // and the map ends up with n pairs.
    for (usize i = 0; i < k.present.size(); ++i) m.insert(k.present[i], i);
}

template <class M>
void bench_insert(benchmark::State& state, usize n) {
    const Keys& k = keys_for(n);
    for (auto _ : state) {
        // On the heap so that the map can be destroyed while the timer is paused; a local one
        // would be destroyed after timing had resumed.
        auto* m = new M();
        fill(*m, k);
        benchmark::DoNotOptimize(m);
        state.PauseTiming();
        delete m;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}

// The map is built once before the loop and only read inside it, so building it is not timed.
template <class M>
void bench_lookup(benchmark::State& state, usize n, bool hits) {
    const Keys& k = keys_for(n);
    M m;
    fill(m, k);
    const std::vector<u64>& probes = hits ? k.shuffled : k.absent;
    for (auto _ : state) {
        usize found = 0;
        // Counting the hits, and consuming the count below, keeps the compiler from dropping the
        // lookups.
        for (u64 key : probes) found += m.find(key) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    // Counts probes rather than n: at n = 1000 one iteration does 100000 lookups.
    state.SetItemsProcessed(state.iterations() * static_cast<long>(probes.size()));
}

template <class M>
void bench_iterate(benchmark::State& state, usize n) {
    const Keys& k = keys_for(n);
    M m;
    fill(m, k);
    for (auto _ : state) benchmark::DoNotOptimize(m.sum());
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}

template <class M>
void bench_remove(benchmark::State& state, usize n) {
    const Keys& k = keys_for(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto* m = new M();
        fill(*m, k);
        state.ResumeTiming();
        usize removed = 0;
        // Stops at n, not at the end of `shuffled`, whose later entries repeat keys already
        // removed. Every key is erased once and the map ends up empty.
        for (usize i = 0; i < n; ++i) removed += m->erase(k.shuffled[i]);
        benchmark::DoNotOptimize(removed);
        state.PauseTiming();
        delete m;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}

// ---------------------------------------------------------------------------
// Environment-like names.

using quon::ffi::OsStr;
using quon::ffi::OsString;
using quon::process::OptionalOsString;

// Turns the three-way result of EnvKeyOrder into the less-than predicate the peers expect, so they
// sort by the same order.
struct EnvLess {
    bool operator()(const OsString& a, const OsString& b) const { return quon::process::EnvKeyOrder{}(a, b) < 0; }
};

struct QuonEnv {
    quon::process::EnvMap map;
    void insert(OsString&& k, OptionalOsString&& v) {
        benchmark::DoNotOptimize(map.insert(std::move(k), std::move(v)));
    }
    bool contains(const OsString& k) const { return map.get(k) != nullptr; }
    bool erase(const OsString& k) { return map.remove(k).is_some(); }
    usize sum() const {
        usize s = 0;
        // Uses the key's length and whether a value is set, so the walk touches both halves of
        // each entry.
        for (const auto& [k, v] : map) s += k.len() + v.is_some();
        return s;
    }
};

template <class Map>
struct PeerEnv {
    Map map;
    void insert(OsString&& k, OptionalOsString&& v) { map.insert_or_assign(std::move(k), std::move(v)); }
    bool contains(const OsString& k) const { return map.find(k) != map.end(); }
    bool erase(const OsString& k) { return map.erase(k) != 0; }
    usize sum() const {
        usize s = 0;
        for (const auto& [k, v] : map) s += k.len() + v.is_some();
        return s;
    }
};
using StdEnv = PeerEnv<std::map<OsString, OptionalOsString, EnvLess>>;
using AbslEnv = PeerEnv<absl::btree_map<OsString, OptionalOsString, EnvLess>>;

OsString os(const std::string& s) {
    const quon::Slice<const quon::u8> bytes(reinterpret_cast<const quon::u8*>(s.data()), s.size());
    return OsString(OsStr::from_bytes(bytes));
}

// Distinct upper-case names with the prefixes environments are full of;
// the absent names end in a lower-case letter no present name has.
struct EnvNames {
    // Kept as std::string because the maps take their keys by move; each fill makes new OsStrings
    // from these.
    std::vector<std::string> present;  // insertion order
    std::vector<OsString> probes;      // the present names, shuffled
    std::vector<OsString> absent;
};

// The set is built on the first call only, and a later call with another n would get that first
// set back. The one caller here is always run with 10000.
const EnvNames& env_names(usize n) {
    static EnvNames names = [n] {
        const char* prefixes[] = {"", "QUON_", "LC_", "XDG_", "GIT_", "npm_config_", "CARGO_", "PATH"};
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
        std::mt19937_64 rng(7);
        std::set<std::string> seen;
        EnvNames e;
        while (e.present.size() < n) {
            // An empty prefix is among the choices, so some names consist of random characters
            // alone.
            std::string name = prefixes[rng() % 8];
            // The length is drawn once, from 2 to 12. The 37 is the alphabet without its
            // terminating null: 26 letters, the underscore and 10 digits.
            for (usize i = 0, len = 2 + rng() % 11; i < len; ++i) name += alphabet[rng() % 37];
            // A name seen before is skipped and the outer loop draws again, so the names are
            // distinct.
            if (seen.insert(name).second) e.present.push_back(name);
        }
        std::vector<std::string> shuffled = e.present;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        for (const std::string& s : shuffled) e.probes.push_back(os(s));
        // PATHA7 gives PATHA7x, for example. The two agree up to the last byte, so a comparison
        // between them has to read the whole shorter name.
        for (const std::string& s : shuffled) e.absent.push_back(os(s + "x"));
        return e;
    }();
    return names;
}

template <class M>
void env_fill(M& m, const EnvNames& e) {
    // Every fourth entry has no value: 2500 of 10000.
    for (usize i = 0; i < e.present.size(); ++i)
        m.insert(os(e.present[i]), i % 4 == 0 ? OptionalOsString(quon::None) : OptionalOsString(os("/usr/bin")));
}

enum class EnvCase { Insert, LookupHit, LookupMiss, Iterate, Remove };

template <class M>
void run_env_case(benchmark::State& state, EnvCase c, usize n) {
    const EnvNames& e = env_names(n);
    M built;
    // Insert and Remove make a new map in each iteration, so for them `built` stays empty.
    if (c != EnvCase::Insert && c != EnvCase::Remove) env_fill(built, e);
    for (auto _ : state) {
        switch (c) {
            case EnvCase::Insert: {
                state.PauseTiming();
                // Keys and values are prepared while the timer is paused, so creating the strings
                // is not counted. They are moved into the map, which is why each iteration needs
                // new ones.
                std::vector<OsString> keys;
                std::vector<OptionalOsString> values;
                for (usize i = 0; i < n; ++i) {
                    keys.push_back(os(e.present[i]));
                    values.push_back(i % 4 == 0 ? OptionalOsString(quon::None) : OptionalOsString(os("/usr/bin")));
                }
                auto* m = new M();
                state.ResumeTiming();
                for (usize i = 0; i < n; ++i) m->insert(std::move(keys[i]), std::move(values[i]));
                state.PauseTiming();
                delete m;
                state.ResumeTiming();
                break;
            }
            case EnvCase::LookupHit:
            case EnvCase::LookupMiss: {
                usize found = 0;
                // Both operands are lvalues of the same type, so the chosen list is bound by
                // reference and not copied.
                for (const OsString& k : c == EnvCase::LookupHit ? e.probes : e.absent) found += built.contains(k);
                benchmark::DoNotOptimize(found);
                break;
            }
            case EnvCase::Iterate: benchmark::DoNotOptimize(built.sum()); break;
            case EnvCase::Remove: {
                state.PauseTiming();
                auto* m = new M();
                env_fill(*m, e);
                state.ResumeTiming();
                usize removed = 0;
                // `probes` holds each present name once, so this empties the map.
                for (const OsString& k : e.probes) removed += m->erase(k);
                benchmark::DoNotOptimize(removed);
                state.PauseTiming();
                delete m;
                state.ResumeTiming();
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(n));
}

template <class M>
void register_env_case(EnvCase c, const char* name, const char* impl) {
    const std::string full = std::string("env_") + name + "_1e4/" + impl;
    // The callback runs after this function has returned, so it captures the case by value.
    benchmark::RegisterBenchmark(full.c_str(), [c](benchmark::State& s) { run_env_case<M>(s, c, 10000); })
        ->Unit(benchmark::kMicrosecond);
}

// ---------------------------------------------------------------------------

enum class Case { Insert, LookupHit, LookupMiss, Iterate, Remove };
const char* case_name(Case c) {
    switch (c) {
        case Case::Insert: return "insert";
        case Case::LookupHit: return "lookup_hit";
        case Case::LookupMiss: return "lookup_miss";
        case Case::Iterate: return "iterate";
        case Case::Remove: return "remove";
    }
    // Reached only for a value that is none of the enumerators.
    return "";
}

// Turns the case, known at run time, into a call of the matching template; both lookup cases share
// one, told apart by the flag.
template <class M>
void run_case(benchmark::State& state, Case c, usize n) {
    switch (c) {
        case Case::Insert: bench_insert<M>(state, n); break;
        case Case::LookupHit: bench_lookup<M>(state, n, true); break;
        case Case::LookupMiss: bench_lookup<M>(state, n, false); break;
        case Case::Iterate: bench_iterate<M>(state, n); break;
        case Case::Remove: bench_remove<M>(state, n); break;
    }
}

template <class M>
void register_case(Case c, usize n, const char* size, const char* impl) {
    // Insert with "1e3" and "quon" gives insert_1e3/quon.
    const std::string name = std::string(case_name(c)) + "_" + size + "/" + impl;
    auto* b = benchmark::RegisterBenchmark(name.c_str(), [c, n](benchmark::State& s) { run_case<M>(s, c, n); });
    // Affects only the unit of the report: 1000 keys are shown in microseconds, the two larger
    // sizes in milliseconds.
    b->Unit(n >= 100000 ? benchmark::kMillisecond : benchmark::kMicrosecond);
    // Rebuilding a map of a million pairs between iterations is slow.
    if (n >= 1000000) b->Iterations(c == Case::Insert || c == Case::Remove ? 4 : 10);
}

}  // namespace

int main(int argc, char** argv) {
    const std::pair<usize, const char*> sizes[] = {{1000, "1e3"}, {100000, "1e5"}, {1000000, "1e6"}};
    const Case cases[] = {Case::Insert, Case::LookupHit, Case::LookupMiss, Case::Iterate, Case::Remove};
    // Registering the implementations innermost puts the results for one case and size next to
    // each other in the report.
    for (const auto& [n, size] : sizes) {
        for (Case c : cases) {
            register_case<QuonMap>(c, n, size, "quon");
            register_case<StdMap>(c, n, size, "std");
            register_case<AbslMap>(c, n, size, "absl");
        }
    }
    const std::pair<EnvCase, const char*> env_cases[] = {{EnvCase::Insert, "insert"},
                                                          {EnvCase::LookupHit, "lookup_hit"},
                                                          {EnvCase::LookupMiss, "lookup_miss"},
                                                          {EnvCase::Iterate, "iterate"},
                                                          {EnvCase::Remove, "remove"}};
    for (const auto& [c, name] : env_cases) {
        register_env_case<QuonEnv>(c, name, "quon");
        register_env_case<StdEnv>(c, name, "std");
        register_env_case<AbslEnv>(c, name, "absl");
    }
    // Registration above only records the benchmarks. Initialize reads the library's command-line
    // flags, such as the name filter, so it has to come before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
