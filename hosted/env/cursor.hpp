// Range-for over the library's iterators, which hand out their items through
// `next()` as options: `for (auto& item : iterator)`. The cursor takes each
// item by value and lends it to the loop body.
#pragma once

#include "base/option/option.hpp"

namespace quon::env::detail {

template <class It, class Item>
class NextCursor {
public:
    struct End {};

    explicit NextCursor(It& iterator) : iterator_(&iterator), current_(iterator.next()) {}
    Item& operator*() { return current_.value(); }
    NextCursor& operator++() {
        current_ = iterator_->next();
        return *this;
    }
    bool operator!=(End) const { return current_.is_some(); }

private:
    It* iterator_;
    Option<Item> current_;
};

}  // namespace quon::env::detail
