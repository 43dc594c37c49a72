// Address texts beside inet_pton and inet_ntop. Every implementation works
// on the same inputs per case:
//   parse_v4: 1024 dotted quads with octets of one to three digits;
//   parse_v6: 1024 texts, a quarter each full (eight groups, some padded to
//             four digits), compressed, IPv4-mapped and short ("::1", "fe80::1");
//   display_v4, display_v6: 1024 random addresses (IPv6 with zero runs and
//             some mapped ones) into a fixed buffer.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/fmt/fmt.hpp"
#include "hosted/net/addr.hpp"
#include "hosted/net/ip.hpp"

namespace {

using quon::u16;
using quon::u32;
using quon::u8;
using quon::usize;
using quon::net::Ipv4Addr;
using quon::net::Ipv6Addr;

// Both the number of inputs and the modulus of the index in each loop, so the index stays inside
// the vectors. As a power of two it reduces the remainder to a bit mask.
constexpr usize kCount = 1024;

// The fixed seed gives the same texts on each run, so figures from different runs describe the
// same work.
std::vector<std::string> v4_texts() {
    std::mt19937_64 rng(7);
    std::vector<std::string> out;
    for (usize i = 0; i < kCount; ++i) {
        char buf[16];
        u32 o[4];
        for (u32& x : o) {
            const u32 digits = 1 + static_cast<u32>(rng() % 3);
            // Drawing the digit count first makes lengths one, two and three equally likely; a
            // uniform octet would have three digits in 156 of 256 cases. The ranges 0-9, 10-99 and
            // 100-255 produce no leading zeros, and the longest text, 15 characters plus the
            // terminator, just fills buf.
            x = digits == 1 ? rng() % 10 : digits == 2 ? 10 + rng() % 90 : 100 + rng() % 156;
        }
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", o[0], o[1], o[2], o[3]);
        out.emplace_back(buf);
    }
    return out;
}

std::vector<std::string> v6_texts() {
    std::mt19937_64 rng(8);
    std::vector<std::string> out;
    for (usize i = 0; i < kCount; ++i) {
        char buf[64];
        const u32 g = static_cast<u32>(rng());
        switch (i % 4) {
            case 0:
                // i is a multiple of 4 here, so its bit 2 alternates: i = 0 prints plain groups, i
                // = 4 padded ones. The narrower masks 0xfff and 0xff give groups that are short in
                // the first form and start with zeros in the second.
                std::snprintf(buf, sizeof buf, (i & 4) ? "%04x:%04x:%04x:%04x:%04x:%04x:%04x:%04x" : "%x:%x:%x:%x:%x:%x:%x:%x",
                              g & 0xffff, g >> 16, static_cast<u32>(rng() & 0xffff), static_cast<u32>(rng() & 0xfff),
                              static_cast<u32>(rng() & 0xff), static_cast<u32>(rng() & 0xffff),
                              static_cast<u32>(rng() & 0xffff), static_cast<u32>(rng() & 0xffff));
                break;
            case 1:
                std::snprintf(buf, sizeof buf, "2001:db8:%x::%x:%x", g & 0xffff, g >> 20, static_cast<u32>(rng() & 0xffff));
                break;
            case 2:
                std::snprintf(buf, sizeof buf, "::ffff:%u.%u.%u.%u", g & 0xff, (g >> 8) & 0xff, (g >> 16) & 0xff, g >> 24);
                break;
            default: {
                static const char* const SHORT[] = {"::1", "::", "fe80::1", "ff02::2", "1::", "::a:b"};
                std::snprintf(buf, sizeof buf, "%s", SHORT[rng() % 6]);
                break;
            }
        }
        out.emplace_back(buf);
    }
    return out;
}

// The views are made from the strings in owned, so owned must not change after construction. A
// Texts should not be copied either, as the copy's views would still come from the source's
// strings.
struct Texts {
    std::vector<std::string> owned;
    std::vector<quon::str> views;
    explicit Texts(std::vector<std::string> t) : owned(std::move(t)) {
        for (const std::string& s : owned) views.push_back(quon::str::from_utf8_unchecked(s.data(), s.size()));
    }
};
// Built on the first call, which the benchmarks make before their timed loop, and then shared by
// both implementations.
const Texts& v4() { static const Texts t(v4_texts()); return t; }
const Texts& v6() { static const Texts t(v6_texts()); return t; }

void parse_v4_quon(benchmark::State& state) {
    const Texts& t = v4();
    usize i = 0;
    for (auto _ : state) {
        auto r = Ipv4Addr::from_str(t.views[i++ % kCount]);
        benchmark::DoNotOptimize(r);
    }
}
void parse_v4_libc(benchmark::State& state) {
    const Texts& t = v4();
    usize i = 0;
    for (auto _ : state) {
        in_addr a;
        // inet_pton takes no length and needs a terminated string, hence owned and c_str() here
        // instead of views.
        const int r = inet_pton(AF_INET, t.owned[i++ % kCount].c_str(), &a);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(a);
    }
}
void parse_v6_quon(benchmark::State& state) {
    const Texts& t = v6();
    usize i = 0;
    for (auto _ : state) {
        auto r = Ipv6Addr::from_str(t.views[i++ % kCount]);
        benchmark::DoNotOptimize(r);
    }
}
void parse_v6_libc(benchmark::State& state) {
    const Texts& t = v6();
    usize i = 0;
    for (auto _ : state) {
        in6_addr a;
        const int r = inet_pton(AF_INET6, t.owned[i++ % kCount].c_str(), &a);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(a);
    }
}

// A sink over a fixed buffer, emptied before each address.
class FixedSink final : public quon::fmt::Write {
public:
    quon::fmt::Result write_str(quon::str s) override {
        // len_ never exceeds the buffer size, so the subtraction cannot wrap. A piece that does
        // not fit is refused whole: with 60 bytes used, 5 more give an error and nothing is
        // copied.
        if (s.len() > sizeof buf_ - len_) return quon::fmt::err();
        __builtin_memcpy(buf_ + len_, s.data(), s.len());
        len_ += s.len();
        return quon::fmt::ok();
    }
    void clear() { len_ = 0; }
    const char* data() const { return buf_; }

private:
    char buf_[64];
    usize len_ = 0;
};

std::vector<Ipv4Addr> v4_addrs() {
    std::mt19937_64 rng(9);
    std::vector<Ipv4Addr> out;
    for (usize i = 0; i < kCount; ++i) out.push_back(Ipv4Addr::from(static_cast<u32>(rng())));
    return out;
}
std::vector<Ipv6Addr> v6_addrs() {
    std::mt19937_64 rng(10);
    std::vector<Ipv6Addr> out;
    for (usize i = 0; i < kCount; ++i) {
        std::array<u16, 8> g{};
        // About a third of the groups are zero, so runs of different lengths and positions turn up
        // for the formatter to compress.
        for (u16& x : g) x = rng() % 3 == 0 ? 0 : static_cast<u16>(rng());
        // Replaces every eighth address, 128 in all, with a mapped one.
        if (i % 8 == 0) g = {0, 0, 0, 0, 0, 0xffff, static_cast<u16>(rng()), static_cast<u16>(rng())};
        out.push_back(Ipv6Addr::from(g));
    }
    return out;
}

template <class A>
void display_quon(benchmark::State& state, const std::vector<A>& addrs) {
    FixedSink sink;
    usize i = 0;
    for (auto _ : state) {
        // Without this the 64 bytes would fill up after a few addresses and the later writes would
        // only measure the error path.
        sink.clear();
        auto r = quon::fmt::write(sink, quon::fmt::format_args<"{}">(addrs[i++ % kCount]));
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(sink.data());
    }
}
template <class A>
void display_libc(benchmark::State& state, const std::vector<A>& addrs, int family) {
    char buf[64];
    usize i = 0;
    for (auto _ : state) {
        // inet_ntop reads raw bytes in network order, so the conversion is part of the timed work.
        // family has to match A, because it decides whether 4 or 16 bytes are read.
        const auto octets = addrs[i++ % kCount].octets();
        const char* r = inet_ntop(family, octets.data(), buf, sizeof buf);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(buf);
    }
}

// The library may call a benchmark function several times while it settles the iteration count;
// the static keeps the addresses from being rebuilt. The libc twin has its own copy with equal
// contents, since the seed is the same.
void display_v4_quon(benchmark::State& state) { static const auto a = v4_addrs(); display_quon(state, a); }
void display_v4_libc(benchmark::State& state) { static const auto a = v4_addrs(); display_libc(state, a, AF_INET); }
void display_v6_quon(benchmark::State& state) { static const auto a = v6_addrs(); display_quon(state, a); }
void display_v6_libc(benchmark::State& state) { static const auto a = v6_addrs(); display_libc(state, a, AF_INET6); }

}  // namespace

BENCHMARK(parse_v4_quon)->Name("parse_v4/quon");
BENCHMARK(parse_v4_libc)->Name("parse_v4/libc");
BENCHMARK(parse_v6_quon)->Name("parse_v6/quon");
BENCHMARK(parse_v6_libc)->Name("parse_v6/libc");
BENCHMARK(display_v4_quon)->Name("display_v4/quon");
BENCHMARK(display_v4_libc)->Name("display_v4/libc");
BENCHMARK(display_v6_quon)->Name("display_v6/quon");
BENCHMARK(display_v6_libc)->Name("display_v6/libc");

BENCHMARK_MAIN();
