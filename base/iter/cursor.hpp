// Standard iteration over the library's iterators. A library iterator hands
// out its items through `Option<Item> next()`; deriving from
// `iter::Iterable<Self, Item>` gives it `begin()` and `end()`, so it works in
// range-for, in the iterator-pair constructors of standard containers and in
// the range algorithms:
//
//     for (str piece : text::split(line, ',')) ...
//     auto words = text::split_whitespace(line);
//     std::vector<str> v(words.begin(), words.end());
//     std::ranges::count(text::chars(s), U'a');
//
// The cursors model `std::input_iterator`, and the classic input-iterator
// requirements: an iterator is consumed as it is walked, so a range can be
// walked once. `end()` returns the exhausted cursor, of the same type as
// `begin()`, so the two-iterator constructors accept the pair.
//
// How the standard's iterator machinery classifies them, without naming any
// of its tags (this layer includes no standard iterator header): the cursor
// declares `value_type` and `difference_type` and no category. Its postfix
// `++` returns a small proxy holding the item it passed, not a cursor; that
// makes it an input iterator and nothing more for both the classic traits
// (which then compute the input category) and the concepts (which need
// `it++` to return the iterator itself for `std::forward_iterator`). No
// algorithm can therefore treat a consumed-as-walked cursor as multi-pass.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"

namespace quon::iter {

namespace detail {

// What `it++` returns: the item the cursor held before the step, for `*it++`.
template <class Item>
class PostfixItem {
public:
    explicit PostfixItem(Option<Item>&& item) : item_(static_cast<Option<Item>&&>(item)) {}
    Item& operator*() { return item_.value(); }

private:
    Option<Item> item_;
};

}  // namespace detail

// A cursor over an iterator it borrows: the iterator must outlive it. The
// cursor holds the current item itself, so `*it` stays valid until the next
// step; the item may be moved out of it (`for (auto& x : it)`).
template <class It, class Item>
class Cursor {
public:
    using value_type = Item;
    using difference_type = isize;

    // The exhausted cursor: what `end()` returns.
    Cursor() : it_(nullptr), current_(None) {}
    explicit Cursor(It& it) : it_(&it), current_(it.next()) {}

    Item& operator*() const { return current_.value(); }
    Item* operator->() const { return &current_.value(); }

    Cursor& operator++() {
        current_ = it_->next();
        return *this;
    }
    detail::PostfixItem<Item> operator++(int) {
        detail::PostfixItem<Item> passed(static_cast<Option<Item>&&>(current_));
        ++*this;
        return passed;
    }

    // Equal when both are exhausted, or both walk the same iterator (a
    // walked-once range has one position).
    friend bool operator==(const Cursor& a, const Cursor& b) {
        if (a.current_.is_none() || b.current_.is_none()) return a.current_.is_none() == b.current_.is_none();
        return a.it_ == b.it_;
    }

private:
    It* it_;
    mutable Option<Item> current_;  // lent out by `*`, which is const as the concepts require
};

// A cursor that carries its own copy of the iterator, for ranges that are
// views and hand out a fresh walk from `begin()` (a path's components).
template <class It, class Item>
class OwningCursor {
public:
    using value_type = Item;
    using difference_type = isize;

    OwningCursor() : it_(None), current_(None) {}
    explicit OwningCursor(It it) : it_(Some(static_cast<It&&>(it))), current_(it_.value().next()) {}

    Item& operator*() const { return current_.value(); }
    Item* operator->() const { return &current_.value(); }

    OwningCursor& operator++() {
        current_ = it_.value().next();
        return *this;
    }
    detail::PostfixItem<Item> operator++(int) {
        detail::PostfixItem<Item> passed(static_cast<Option<Item>&&>(current_));
        ++*this;
        return passed;
    }

    // Only the exhausted state is compared: two live cursors of one range
    // are at the same position as far as a single pass can tell.
    friend bool operator==(const OwningCursor& a, const OwningCursor& b) {
        return a.current_.is_none() == b.current_.is_none();
    }

private:
    Option<It> it_;
    mutable Option<Item> current_;
};

// The mixin: `class Words : public iter::Iterable<Words, str>`. `begin()`
// takes the first item, so it is called once per walk.
template <class Self, class Item>
class Iterable {
public:
    using Cursor = iter::Cursor<Self, Item>;

    Cursor begin() { return Cursor(static_cast<Self&>(*this)); }
    Cursor end() { return Cursor(); }
};

}  // namespace quon::iter
