// The processor features a program can test for at run time, and their names.
//
// A feature's value is its bit number in the feature word of the cache
// (detect/cache.hpp).
#pragma once

#include "base/core/types.hpp"
#include "base/str/str.hpp"

namespace quon::detect {

class Feature {
public:
    // Names with a dot are spelled with an underscore here (sse4_1 is "sse4.1").
    enum Value : u8 {
        aes,
        pclmulqdq,
        rdrand,
        rdseed,
        tsc,
        mmx,
        sse,
        sse2,
        sse3,
        ssse3,
        sse4_1,
        sse4_2,
        sse4a,
        sha,
        avx,
        avx2,
        avx512f,
        avx512cd,
        avx512er,
        avx512pf,
        avx512bw,
        avx512dq,
        avx512vl,
        avx512ifma,
        avx512vbmi,
        avx512vpopcntdq,
        avx512vbmi2,
        avx512gfni,
        avx512vaes,
        avx512vpclmulqdq,
        avx512vnni,
        avx512bitalg,
        avx512bf16,
        avx512vp2intersect,
        f16c,
        fma,
        bmi1,
        bmi2,
        lzcnt,
        tbm,
        popcnt,
        fxsr,
        xsave,
        xsaveopt,
        xsaves,
        xsavec,
        cmpxchg16b,
        adx,
        rtm,
    };
    // The number of features; bits COUNT.. of the feature word are never set.
    static constexpr u32 COUNT = 49;

    constexpr Feature(Value v) : value_(v) {}
    constexpr u32 bit() const { return value_; }
    constexpr operator Value() const { return value_; }

    // The feature's name ("sse4.1" for sse4_1); "" for a number that names no feature.
    static str to_str(Feature feature) { return to_str(feature.bit()); }
    static str to_str(u32 bit);

private:
    Value value_;
};

// The feature numbers 0 .. Feature::COUNT - 1, in order.
class Features {
public:
    class Iter {
    public:
        constexpr explicit Iter(u32 bit) : bit_(bit) {}
        constexpr u32 operator*() const { return bit_; }
        constexpr Iter& operator++() {
            ++bit_;
            return *this;
        }
        friend constexpr bool operator==(Iter a, Iter b) { return a.bit_ == b.bit_; }

    private:
        u32 bit_;
    };
    constexpr Iter begin() const { return Iter(0); }
    constexpr Iter end() const { return Iter(Feature::COUNT); }
};

constexpr Features features() { return Features(); }

}  // namespace quon::detect
