// The formatting engine on text arguments with widths and alignment, into a
// fixed-size buffer, beside {fmt}'s format_to and snprintf.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <string_view>

#include "base/fmt/fmt.hpp"

namespace {

// A sink over a fixed array; the fast path is one bounds check and a copy.
class FixedBuffer final : public quon::fmt::Write {
public:
    // All or nothing: a string that does not fit is refused and the buffer stays as it was. With
    // 250 bytes used, 6 more are accepted and 7 are an error. The subtraction cannot wrap because
    // `len_` never exceeds the array size.
    quon::fmt::Result write_str(quon::str s) override {
        if (s.len() > sizeof(buf_) - len_) return quon::fmt::err();
        quon::mem::copy(buf_ + len_, s.data(), s.len());
        len_ += s.len();
        return quon::fmt::ok();
    }
    // ASCII is a single byte in UTF-8 and is stored directly. Any other character, and any
    // character when the array is full, is left to the base class.
    quon::fmt::Result write_char(char32_t c) override {
        if (c < 0x80 && len_ < sizeof(buf_)) {
            buf_[len_++] = static_cast<char>(c);
            return quon::fmt::ok();
        }
        return Write::write_char(c);
    }
    // Only the length is reset; the old bytes stay until they are overwritten.
    void clear() { len_ = 0; }
    const char* data() const { return buf_; }

private:
    // Never NUL-terminated, so only the first `len_` bytes are meaningful.
    char buf_[256];
    quon::usize len_ = 0;
};

constexpr const char* kName = "alpha";
constexpr const char* kCity = "Reykjavik";
constexpr const char* kTag = "x1";
constexpr const char* kNote = "text";

// The C strings are measured once, before the loop; snprintf has to find their ends again in every
// iteration.
void widths_quon(benchmark::State& state) {
    FixedBuffer out;
    const quon::str a = quon::str::from_c_str(kName), b = quon::str::from_c_str(kCity), c = quon::str::from_c_str(kTag), d = quon::str::from_c_str(kNote);
    for (auto _ : state) {
        // Needed in every iteration: one line takes 10 + 1 + 12 + 1 + 8 + 1 + 4 + 1 = 38 bytes, so
        // without it six lines (228 bytes) would fit and the seventh would be refused.
        out.clear();
        (void)quon::fmt::write(out, quon::fmt::format_args<"{:<10}|{:>12}|{:>8}|{}\n">(a, b, c, d));
        benchmark::DoNotOptimize(out.data());
    }
}
void widths_fmt(benchmark::State& state) {
    char buf[256];
    const std::string_view a(kName), b(kCity), c(kTag), d(kNote);
    for (auto _ : state) {
        // The size limits what is written, as the bounds check does in FixedBuffer. No NUL is
        // added.
        auto end = fmt::format_to_n(buf, sizeof buf, "{:<10}|{:>12}|{:>8}|{}\n", a, b, c, d);
        benchmark::DoNotOptimize(end.out);
    }
}
void widths_snprintf(benchmark::State& state) {
    char buf[256];
    for (auto _ : state) {
        // `%-10s` pads on the right like `{:<10}`, and a plain width pads on the left like
        // `{:>12}`, so the text is the same as in the other two cases.
        int n = std::snprintf(buf, sizeof buf, "%-10s|%12s|%8s|%s\n", kName, kCity, kTag, kNote);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

// "alpha" leaves 7 of 12 columns to fill, an odd number that cannot be split evenly; "Reykjavik"
// leaves 6 of 15, three asterisks on each side. printf has no centring, hence no snprintf case.
void center_quon(benchmark::State& state) {
    FixedBuffer out;
    const quon::str a = quon::str::from_c_str(kName), b = quon::str::from_c_str(kCity);
    for (auto _ : state) {
        out.clear();
        (void)quon::fmt::write(out, quon::fmt::format_args<"[{:^12}] [{:*^15}]">(a, b));
        benchmark::DoNotOptimize(out.data());
    }
}
void center_fmt(benchmark::State& state) {
    char buf[256];
    const std::string_view a(kName), b(kCity);
    for (auto _ : state) {
        auto end = fmt::format_to_n(buf, sizeof buf, "[{:^12}] [{:*^15}]", a, b);
        benchmark::DoNotOptimize(end.out);
    }
}

// No widths here: the difference from the widths case includes the cost of padding.
void plain_quon(benchmark::State& state) {
    FixedBuffer out;
    const quon::str a = quon::str::from_c_str(kName), b = quon::str::from_c_str(kCity), c = quon::str::from_c_str(kTag);
    for (auto _ : state) {
        out.clear();
        (void)quon::fmt::write(out, quon::fmt::format_args<"{} {} {}">(a, b, c));
        benchmark::DoNotOptimize(out.data());
    }
}
void plain_fmt(benchmark::State& state) {
    char buf[256];
    const std::string_view a(kName), b(kCity), c(kTag);
    for (auto _ : state) {
        auto end = fmt::format_to_n(buf, sizeof buf, "{} {} {}", a, b, c);
        benchmark::DoNotOptimize(end.out);
    }
}
void plain_snprintf(benchmark::State& state) {
    char buf[256];
    for (auto _ : state) {
        int n = std::snprintf(buf, sizeof buf, "%s %s %s", kName, kCity, kTag);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buf);
    }
}

// The part before the slash names the case and the part after it the implementation, so a filter
// on the prefix runs the rivals together.
BENCHMARK(widths_quon)->Name("text_widths/quon");
BENCHMARK(widths_fmt)->Name("text_widths/fmt");
BENCHMARK(widths_snprintf)->Name("text_widths/snprintf");
BENCHMARK(center_quon)->Name("text_center/quon");
BENCHMARK(center_fmt)->Name("text_center/fmt");
BENCHMARK(plain_quon)->Name("text_plain/quon");
BENCHMARK(plain_fmt)->Name("text_plain/fmt");
BENCHMARK(plain_snprintf)->Name("text_plain/snprintf");

}  // namespace

BENCHMARK_MAIN();
