// The shape of the standard library's text types, as `str` and `String` see
// them when they convert to and from them. The freestanding layer includes
// no standard text header, so the types are recognised by what they offer,
// not by name:
//
//   ForeignText<T>  a contiguous run of `char` with a character-traits type:
//                   `data()`, `size()`, `T::traits_type` (std::string,
//                   std::string_view, their allocator and traits variants)
//   ForeignView<V>  a ForeignText that is a trivially copyable view built
//                   from (pointer, length): std::string_view
//
// The library's own `str` and `String` have no traits type, so they are
// neither.
#pragma once

#include <concepts>
#include <type_traits>

#include "base/core/types.hpp"

namespace quon::text {

template <class T>
concept ForeignText = requires(const T& t) {
    typename T::traits_type;
    requires std::is_same_v<typename T::value_type, char>;
    { t.data() } -> std::convertible_to<const char*>;
    { t.size() } -> std::convertible_to<usize>;
};

template <class V>
concept ForeignView = ForeignText<V> && std::is_trivially_copyable_v<V> && std::is_constructible_v<V, const char*, usize>;

}  // namespace quon::text
