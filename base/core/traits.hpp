// The handful of type utilities the freestanding layer uses, on top of the
// compiler's builtin type traits, so that no standard-library header beyond
// the freestanding ones is needed.
#pragma once

#include <concepts>
#include <new>  // placement new only
#include <type_traits>
#include <utility>

#include "base/core/types.hpp"

namespace quon {

template <class T>
inline constexpr bool is_trivial_value =
    std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>;

// The type at position I of a pack.
template <unsigned I, class T, class... Ts>
struct nth_type {
    using type = typename nth_type<I - 1, Ts...>::type;
};
template <class T, class... Ts>
struct nth_type<0, T, Ts...> {
    using type = T;
};

namespace detail {

// The tag of a trivially copyable sum type (`Option`, `Result`): as wide as
// the payload's alignment, which costs no space (a bool would be followed by
// that much padding) and lets the compiler build a value returned in
// registers without a narrow store that a wide load then has to wait for.
template <usize Align>
using TagOfAlign = std::conditional_t<
    (Align >= 8), u64, std::conditional_t<(Align >= 4), u32, std::conditional_t<(Align >= 2), u16, bool>>>;

}  // namespace detail

}  // namespace quon
