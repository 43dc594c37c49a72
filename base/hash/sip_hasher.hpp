// The keyed SipHash hashers of the freestanding layer: `SipHasher13`
// (SipHash-1-3), `SipHasher24` (SipHash-2-4) and `SipHasher`, SipHash-2-4
// under its older name. Each follows the interface of `base/hash/hash.hpp`.
//
// Construction is `constexpr`: `new_()` (keys 0 and 0), `new_with_keys(k0, k1)`.
// Their Debug forms show the keys and the whole state; the keys are the
// caller's own.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/hash/hash.hpp"
#include "base/hash/sip.hpp"
#include "base/slice/slice.hpp"

namespace quon::hash {

// A SipHash hasher with the round counts `S`, wrapping one `sip::Hasher<S>`.
template <class S>
class SipHasherOf {
public:
    constexpr SipHasherOf() : hasher_(0, 0) {}
    [[nodiscard]] static constexpr SipHasherOf new_() { return SipHasherOf(); }
    [[nodiscard]] static constexpr SipHasherOf new_with_keys(u64 k0, u64 k1) { return SipHasherOf(k0, k1); }

    [[gnu::always_inline]] void write(Slice<const u8> bytes) { hasher_.write(bytes.data(), bytes.len()); }
    [[gnu::always_inline]] void write_u8(u8 x) { hasher_.write_word(x, 1); }
    [[gnu::always_inline]] void write_u16(u16 x) { hasher_.write_word(x, 2); }
    [[gnu::always_inline]] void write_u32(u32 x) { hasher_.write_word(x, 4); }
    [[gnu::always_inline]] void write_u64(u64 x) { hasher_.write_word(x, 8); }
    [[gnu::always_inline]] void write_usize(usize x) {
        static_assert(sizeof(usize) == 8);
        hasher_.write_word(x, sizeof(usize));
    }
    [[nodiscard, gnu::always_inline]] u64 finish() const { return hasher_.finish(); }

    // The engine, for its Debug form and for tests of its layout.
    constexpr const sip::Hasher<S>& inner() const { return hasher_; }

private:
    constexpr SipHasherOf(u64 k0, u64 k1) : hasher_(k0, k1) {}

    sip::Hasher<S> hasher_;
};

using SipHasher13 = SipHasherOf<sip::Sip13Rounds>;
using SipHasher24 = SipHasherOf<sip::Sip24Rounds>;

// SipHash-2-4 under its older name.
class SipHasher {
public:
    constexpr SipHasher() = default;
    [[nodiscard]] static constexpr SipHasher new_() { return SipHasher(); }
    [[nodiscard]] static constexpr SipHasher new_with_keys(u64 k0, u64 k1) {
        return SipHasher(SipHasher24::new_with_keys(k0, k1));
    }

    [[gnu::always_inline]] void write(Slice<const u8> bytes) { inner_.write(bytes); }
    [[gnu::always_inline]] void write_u8(u8 x) { inner_.write_u8(x); }
    [[gnu::always_inline]] void write_u16(u16 x) { inner_.write_u16(x); }
    [[gnu::always_inline]] void write_u32(u32 x) { inner_.write_u32(x); }
    [[gnu::always_inline]] void write_u64(u64 x) { inner_.write_u64(x); }
    [[gnu::always_inline]] void write_usize(usize x) { inner_.write_usize(x); }
    [[nodiscard, gnu::always_inline]] u64 finish() const { return inner_.finish(); }

    constexpr const SipHasher24& inner() const { return inner_; }

private:
    constexpr explicit SipHasher(SipHasher24 inner) : inner_(inner) {}

    SipHasher24 inner_;
};

static_assert(IsHasher<SipHasher13> && IsHasher<SipHasher24> && IsHasher<SipHasher>);

}  // namespace quon::hash

namespace quon::fmt {

// "Sip13Rounds" / "Sip24Rounds".
template <>
struct Impl<hash::sip::Sip13Rounds, Debug> {
    static Result fmt(const hash::sip::Sip13Rounds&, Formatter& f);
};
template <>
struct Impl<hash::sip::Sip24Rounds, Debug> {
    static Result fmt(const hash::sip::Sip24Rounds&, Formatter& f);
};
// `State { v0: .., v2: .., v1: .., v3: .. }`, the words in decimal.
template <>
struct Impl<hash::sip::State, Debug> {
    static Result fmt(const hash::sip::State& s, Formatter& f);
};
// `Hasher { k0: .., k1: .., length: .., state: State { .. }, tail: .., ntail: .., _marker: PhantomData }`.
template <class S>
struct Impl<hash::sip::Hasher<S>, Debug> {
    static Result fmt(const hash::sip::Hasher<S>& h, Formatter& f);
};
// `SipHasher13 { hasher: Hasher { .. } }`, `SipHasher24 { hasher: Hasher { .. } }`.
template <class S>
struct Impl<hash::SipHasherOf<S>, Debug> {
    static Result fmt(const hash::SipHasherOf<S>& h, Formatter& f);
};
// `SipHasher(SipHasher24 { .. })`.
template <>
struct Impl<hash::SipHasher, Debug> {
    static Result fmt(const hash::SipHasher& h, Formatter& f);
};

}  // namespace quon::fmt

namespace quon::fmt {
extern template struct Impl<hash::sip::Hasher<hash::sip::Sip13Rounds>, Debug>;
extern template struct Impl<hash::sip::Hasher<hash::sip::Sip24Rounds>, Debug>;
extern template struct Impl<hash::SipHasher13, Debug>;
extern template struct Impl<hash::SipHasher24, Debug>;
}  // namespace quon::fmt
