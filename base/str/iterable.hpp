// Range-for over the library's iterators: a type with `Option<Item> next()`
// gains `begin()` / `end()` by deriving from `Iterable<Self, Item>`.
//
//     for (str piece : text::split(line, ','))
#pragma once

#include "base/option/option.hpp"

namespace quon::text {

template <class Self, class Item>
class Iterable {
public:
    class Cursor {
    public:
        explicit Cursor(Self* it) : it_(it), current_(it ? it->next() : None) {}
        const Item& operator*() const { return current_.value(); }
        Cursor& operator++() {
            current_ = it_->next();
            return *this;
        }
        bool operator!=(const Cursor&) const { return current_.is_some(); }

    private:
        Self* it_;
        Option<Item> current_;
    };

    Cursor begin() { return Cursor(static_cast<Self*>(this)); }
    Cursor end() { return Cursor(nullptr); }
};

}  // namespace quon::text
