// The non-zero integer types: an integer of the underlying width that is
// never 0, built only through a check (or by a caller who guarantees it).
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/num.hpp"
#include "base/num/error.hpp"
#include "base/num/from_str_radix.hpp"
#include "base/num/int_traits.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"

namespace quon::num {

template <Integer T>
class NonZero {
public:
    using Int = T;

    // Some(value) unless value is 0.
    static constexpr Option<NonZero> create(T value) {
        if (value == 0) return None;
        return Some(NonZero(value));
    }
    // The caller guarantees value != 0.
    static constexpr NonZero new_unchecked(T value) { return NonZero(value); }

    constexpr T get() const { return value_; }

    friend constexpr bool operator==(NonZero, NonZero) = default;
    friend constexpr auto operator<=>(NonZero a, NonZero b) { return a.value_ <=> b.value_; }

private:
    constexpr explicit NonZero(T value) : value_(value) {}

    T value_;  // never 0
};

using NonZeroU8 = NonZero<u8>;
using NonZeroU16 = NonZero<u16>;
using NonZeroU32 = NonZero<u32>;
using NonZeroU64 = NonZero<u64>;
using NonZeroU128 = NonZero<u128>;
using NonZeroUsize = NonZero<usize>;
using NonZeroI8 = NonZero<i8>;
using NonZeroI16 = NonZero<i16>;
using NonZeroI32 = NonZero<i32>;
using NonZeroI64 = NonZero<i64>;
using NonZeroI128 = NonZero<i128>;
using NonZeroIsize = NonZero<isize>;

template <class T>
inline constexpr bool is_non_zero_type = false;
template <class T>
inline constexpr bool is_non_zero_type<NonZero<T>> = true;

// Parses the underlying type in radix 10 (its errors pass through
// unchanged); a result of 0 fails with kind `Zero`.
template <class N>
    requires is_non_zero_type<N>
Result<N, ParseIntError> from_str(str text) {
    Result<typename N::Int, ParseIntError> parsed = from_str<typename N::Int>(text);
    if (parsed.is_err()) return Err(parsed.error());
    if (parsed.value() == 0) return Err(ParseIntError(IntErrorKind::Zero));
    return Ok(N::new_unchecked(parsed.value()));
}

}  // namespace quon::num

namespace quon::fmt {

// Every formatting form of a non-zero integer is that of its value.
template <class T, class Interface>
    requires Implements<T, Interface>
struct Impl<num::NonZero<T>, Interface> {
    static Result fmt(const num::NonZero<T>& n, Formatter& f) { return Impl<T, Interface>::fmt(n.get(), f); }
};

}  // namespace quon::fmt
