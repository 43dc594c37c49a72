// `DefaultHasher`: the hasher of the library's hash tables, SipHash-1-3.
//
// `new_()` and `default_()` use the keys 0 and 0, so their values are the
// same in every process; a `RandomState` builds one with the calling
// thread's secret keys instead (see `random_state.hpp`).
//
// Its Debug form is "DefaultHasher(..)" whatever its keys: the key words and
// the state (before the first block, v0 is k0 combined with a published
// constant) would reveal a `RandomState`'s keys, which are what keeps an
// attacker from choosing colliding table keys. A logged hasher shows none of it.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/hash/hash.hpp"
#include "base/hash/sip_hasher.hpp"
#include "base/slice/slice.hpp"
#include "heap/hash/string.hpp"

namespace quon::collections::hash {

class RandomState;

class DefaultHasher {
public:
    constexpr DefaultHasher() = default;
    [[nodiscard]] static constexpr DefaultHasher new_() { return DefaultHasher(); }
    [[nodiscard]] static constexpr DefaultHasher default_() { return DefaultHasher(); }

    [[gnu::always_inline]] void write(Slice<const u8> bytes) { inner_.write(bytes); }
    [[gnu::always_inline]] void write_u8(u8 x) { inner_.write_u8(x); }
    [[gnu::always_inline]] void write_u16(u16 x) { inner_.write_u16(x); }
    [[gnu::always_inline]] void write_u32(u32 x) { inner_.write_u32(x); }
    [[gnu::always_inline]] void write_u64(u64 x) { inner_.write_u64(x); }
    [[gnu::always_inline]] void write_usize(usize x) { inner_.write_usize(x); }
    [[nodiscard, gnu::always_inline]] u64 finish() const { return inner_.finish(); }

private:
    friend class RandomState;
    constexpr explicit DefaultHasher(quon::hash::SipHasher13 inner) : inner_(inner) {}

    quon::hash::SipHasher13 inner_;
};

static_assert(quon::hash::IsHasher<DefaultHasher>);

}  // namespace quon::collections::hash

namespace quon::fmt {

// "DefaultHasher(..)": the tuple with its contents left out.
template <>
struct Impl<collections::hash::DefaultHasher, Debug> {
    static Result fmt(const collections::hash::DefaultHasher& h, Formatter& f);
};

}  // namespace quon::fmt
