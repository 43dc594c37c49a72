// Range-for over the environment's iterators, which hand out their items
// through `next()` as options: `for (auto& item : iterator)`. The cursor
// holds each item and lends it to the loop body (base/iter/cursor.hpp).
#pragma once

#include "base/iter/cursor.hpp"

namespace quon::env::detail {

template <class It, class Item>
using NextCursor = iter::Cursor<It, Item>;

}  // namespace quon::env::detail
