// Checked integer conversions: a narrowing or sign-changing conversion that
// fails with `TryFromIntError` when the value does not fit the target type.
#pragma once

#include "base/num/error.hpp"
#include "base/num/int_traits.hpp"
#include "base/result/result.hpp"

namespace quon::num {

// Whether v is representable in To.
template <Integer To, Integer From>
constexpr bool fits(From v) {
    if constexpr (is_signed<From>) {
        if (v < 0) return is_signed<To> && static_cast<i128>(v) >= static_cast<i128>(MIN<To>);
    }
    return static_cast<u128>(v) <= static_cast<u128>(MAX<To>);
}

//     try_from<u8>(300)  -> Err(TryFromIntError)
//     try_from<u32>(-1)  -> Err(TryFromIntError)
//     try_from<i8>(-128) -> Ok(-128)
template <Integer To, Integer From>
constexpr Result<To, TryFromIntError> try_from(From v) {
    if (fits<To>(v)) return Ok(static_cast<To>(v));
    return Err(TryFromIntError{});
}

}  // namespace quon::num
