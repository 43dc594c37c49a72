// What the generic integer code needs to know about a primitive integer type:
// whether it is one, its signedness, width, limits and unsigned counterpart.
//
// Written here rather than taken from <type_traits> because the 128-bit types
// are integers to this library but not to the standard traits in strict
// conforming mode.
#pragma once

#include <type_traits>

#include "base/core/types.hpp"

namespace quon::num {

namespace detail {

template <class T>
inline constexpr bool is_character_type = __is_same(T, char) || __is_same(T, wchar_t) || __is_same(T, char8_t) ||
                                          __is_same(T, char16_t) || __is_same(T, char32_t);

template <class T>
inline constexpr bool is_128 = __is_same(T, i128) || __is_same(T, u128);

}  // namespace detail

// The primitive integer types that behave as numbers: every signed and
// unsigned width from 8 to 128 bits, but not bool and not the character types.
template <class T>
concept Integer = (std::is_integral_v<T> && !__is_same(T, bool) && !detail::is_character_type<T>) ||
                  detail::is_128<T>;

template <Integer T>
inline constexpr bool is_signed = __is_same(T, i128) || (!detail::is_128<T> && std::is_signed_v<T>);

template <Integer T>
inline constexpr unsigned BITS = 8 * sizeof(T);

namespace detail {
template <class T>
struct UnsignedOf {
    using type = std::make_unsigned_t<T>;
};
template <>
struct UnsignedOf<i128> {
    using type = u128;
};
template <>
struct UnsignedOf<u128> {
    using type = u128;
};
template <class T>
struct SignedOf {
    using type = std::make_signed_t<T>;
};
template <>
struct SignedOf<i128> {
    using type = i128;
};
template <>
struct SignedOf<u128> {
    using type = i128;
};
}  // namespace detail

// The unsigned and signed types of T's width.
template <Integer T>
using Unsigned = typename detail::UnsignedOf<T>::type;
template <Integer T>
using Signed = typename detail::SignedOf<T>::type;

template <Integer T>
inline constexpr T MAX = is_signed<T> ? static_cast<T>(static_cast<Unsigned<T>>(~Unsigned<T>{0}) >> 1)
                                      : static_cast<T>(~Unsigned<T>{0});
template <Integer T>
inline constexpr T MIN = is_signed<T> ? static_cast<T>(-MAX<T> - 1) : T{0};

}  // namespace quon::num
