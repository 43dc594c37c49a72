// A slice viewed as a fixed-size array, when the lengths agree.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/result/result.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"

namespace quon::array {

// The slice's length differs from the array's.
struct TryFromSliceError {
    friend constexpr bool operator==(TryFromSliceError, TryFromSliceError) = default;
};

str description(const TryFromSliceError&);

// The elements of `s` as an array of N elements (borrowed, not copied):
//
//     Result<const u8 (*)[4], TryFromSliceError> word = array::try_from_slice<4>(bytes);
template <usize N, class T>
constexpr Result<T (*)[N], TryFromSliceError> try_from_slice(Slice<T> s) {
    if (s.len() != N) return Err(TryFromSliceError{});
    return Ok(reinterpret_cast<T (*)[N]>(s.data()));
}

}  // namespace quon::array

namespace quon::fmt {

// The description's text, through `Formatter::pad`.
template <>
struct Impl<array::TryFromSliceError, Display> {
    static Result fmt(const array::TryFromSliceError& e, Formatter& f);
};
// TryFromSliceError(())
template <>
struct Impl<array::TryFromSliceError, Debug> {
    static Result fmt(const array::TryFromSliceError& e, Formatter& f);
};

}  // namespace quon::fmt
