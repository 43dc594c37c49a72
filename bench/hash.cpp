// Hashing and random keys. Each iteration hashes one message (8, 64 or 4096
// bytes) from a fresh hasher keyed with fixed random keys:
//   sip13, sip24      the SipHash hashers against highwayhash's scalar SipHash
//   default_hasher    `DefaultHasher` write + finish against absl's unkeyed
//                     string hash (a different, cheaper function: the ratio
//                     is the price of a keyed hash)
//   u64_key           one `write_u64` + finish against absl's integer hash
//   random_keys       `hashmap_random_keys()` against 16 bytes of getentropy
// The message pointer passes through DoNotOptimize each time, so that no
// implementation can hoist its work out of the loop.
#include <benchmark/benchmark.h>

#include <absl/hash/hash.h>
#include <highwayhash/sip_hash.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/hash/sip_hasher.hpp"
#include "hosted/collections/hash/default_hasher.hpp"
#include "hosted/sys/unix/rand.hpp"

namespace {

using namespace quon;

constexpr u64 K0 = 0x9ae16a3b2f90404f;
constexpr u64 K1 = 0xc3a5c85c97cb3127;

const u8* message(usize n) {
    static std::vector<u8> bytes = [] {
        std::vector<u8> m(4096);
        for (usize i = 0; i < m.size(); ++i) m[i] = static_cast<u8>(i * 131 + 7);
        return m;
    }();
    benchmark::DoNotOptimize(n);
    return bytes.data();
}

template <class H>
void quon_sip(benchmark::State& state, usize n) {
    for (auto _ : state) {
        const u8* p = message(n);
        benchmark::DoNotOptimize(p);
        H h = H::new_with_keys(K0, K1);
        h.write(Slice<const u8>(p, n));
        benchmark::DoNotOptimize(h.finish());
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations() * n));
}

template <bool Sip13>
void highwayhash_sip(benchmark::State& state, usize n) {
    const highwayhash::HH_U64 key[2] = {K0, K1};
    for (auto _ : state) {
        const char* p = reinterpret_cast<const char*>(message(n));
        benchmark::DoNotOptimize(p);
        if constexpr (Sip13)
            benchmark::DoNotOptimize(highwayhash::SipHash13(key, p, n));
        else
            benchmark::DoNotOptimize(highwayhash::SipHash(key, p, n));
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations() * n));
}

void default_hasher_quon(benchmark::State& state, usize n) {
    for (auto _ : state) {
        const u8* p = message(n);
        benchmark::DoNotOptimize(p);
        collections::hash::DefaultHasher h = collections::hash::DefaultHasher::new_();
        h.write(Slice<const u8>(p, n));
        benchmark::DoNotOptimize(h.finish());
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations() * n));
}

void default_hasher_absl(benchmark::State& state, usize n) {
    const absl::Hash<std::string_view> hasher;
    for (auto _ : state) {
        const char* p = reinterpret_cast<const char*>(message(n));
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(hasher(std::string_view(p, n)));
    }
    state.SetBytesProcessed(static_cast<i64>(state.iterations() * n));
}

void u64_key_quon(benchmark::State& state) {
    u64 key = K0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        collections::hash::DefaultHasher h = collections::hash::DefaultHasher::new_();
        h.write_u64(key);
        benchmark::DoNotOptimize(h.finish());
    }
}

void u64_key_absl(benchmark::State& state) {
    u64 key = K0;
    const absl::Hash<u64> hasher;
    for (auto _ : state) {
        benchmark::DoNotOptimize(key);
        benchmark::DoNotOptimize(hasher(key));
    }
}

void random_keys_quon(benchmark::State& state) {
    for (auto _ : state) {
        const sys::unix::rand::KeyPair keys = sys::unix::rand::hashmap_random_keys();
        benchmark::DoNotOptimize(keys);
    }
}

void random_keys_getentropy(benchmark::State& state) {
    for (auto _ : state) {
        u8 bytes[16];
        if (::getentropy(bytes, sizeof bytes) != 0) state.SkipWithError("getentropy failed");
        benchmark::DoNotOptimize(bytes);
    }
}

}  // namespace

namespace {

// Names "<case>/<implementation>", the size part of the case: "sip13/64/quon".
[[maybe_unused]] const bool REGISTERED = [] {
    using Fn = void (*)(benchmark::State&, usize);
    struct Sized {
        const char* name;
        const char* implementation;
        Fn run;
    };
    const Sized sized[] = {
        {"sip13", "quon", &quon_sip<hash::SipHasher13>},
        {"sip13", "highwayhash", &highwayhash_sip<true>},
        {"sip24", "quon", &quon_sip<hash::SipHasher24>},
        {"sip24", "highwayhash", &highwayhash_sip<false>},
        {"default_hasher", "quon", &default_hasher_quon},
        {"default_hasher", "absl", &default_hasher_absl},
    };
    for (const usize size : {8, 64, 4096})
        for (const Sized& s : sized)
            benchmark::RegisterBenchmark(
                (std::string(s.name) + "/" + std::to_string(size) + "/" + s.implementation).c_str(), s.run, size);
    benchmark::RegisterBenchmark("u64_key/quon", &u64_key_quon);
    benchmark::RegisterBenchmark("u64_key/absl", &u64_key_absl);
    benchmark::RegisterBenchmark("random_keys/quon", &random_keys_quon);
    benchmark::RegisterBenchmark("random_keys/getentropy", &random_keys_getentropy);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
