// Range-for over the text iterators: a type with `Option<Item> next()`
// gains `begin()` / `end()` by deriving from `Iterable<Self, Item>`, the
// library's one iteration mixin (base/iter/cursor.hpp).
//
//     for (str piece : text::split(line, ','))
#pragma once

#include "base/iter/cursor.hpp"

namespace quon::text {

template <class Self, class Item>
using Iterable = iter::Iterable<Self, Item>;

}  // namespace quon::text
