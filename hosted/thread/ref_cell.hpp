// `RefCell<T>`: a value whose shared and exclusive users are counted at run
// time. Any number of `Ref` borrows, or one `RefMut`, may exist at a time; a
// conflicting borrow fails (`try_borrow*`) or panics (`borrow*`) with
// "already mutably borrowed: BorrowError" / "already borrowed:
// BorrowMutError". The cell is for one thread: the count is a plain integer.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/formatter.hpp"
#include "base/result/result.hpp"

namespace quon::cell {

// A shared borrow was refused: the value is borrowed exclusively.
struct BorrowError {};
// An exclusive borrow was refused: the value is borrowed.
struct BorrowMutError {};

template <class T>
class RefCell;

// A shared borrow; ends when destroyed.
template <class T>
class [[nodiscard]] Ref {
public:
    Ref(Ref&& other) noexcept : cell_(other.cell_) { other.cell_ = nullptr; }
    Ref& operator=(Ref&&) = delete;
    ~Ref() {
        if (cell_ != nullptr) --cell_->borrows_;
    }
    const T& operator*() const { return cell_->value_; }
    const T* operator->() const { return &cell_->value_; }

private:
    friend class RefCell<T>;
    explicit Ref(const RefCell<T>& cell) : cell_(&cell) {}
    const RefCell<T>* cell_;
};

// The exclusive borrow; ends when destroyed.
template <class T>
class [[nodiscard]] RefMut {
public:
    RefMut(RefMut&& other) noexcept : cell_(other.cell_) { other.cell_ = nullptr; }
    RefMut& operator=(RefMut&&) = delete;
    ~RefMut() {
        if (cell_ != nullptr) cell_->borrows_ = 0;
    }
    T& operator*() const { return cell_->value_; }
    T* operator->() const { return &cell_->value_; }

private:
    friend class RefCell<T>;
    explicit RefMut(const RefCell<T>& cell) : cell_(&cell) {}
    const RefCell<T>* cell_;
};

template <class T>
class RefCell {
public:
    template <class... Args>
    explicit RefCell(Args&&... args) : value_(static_cast<Args&&>(args)...) {}
    RefCell(RefCell&& other) : value_(static_cast<T&&>(other.value_)) {}
    RefCell(const RefCell&) = delete;
    RefCell& operator=(const RefCell&) = delete;

    [[nodiscard]] Result<Ref<T>, BorrowError> try_borrow() const {
        if (borrows_ < 0) return Err(BorrowError{});
        ++borrows_;
        return Ok(Ref<T>(*this));
    }
    [[nodiscard]] Result<RefMut<T>, BorrowMutError> try_borrow_mut() const {
        if (borrows_ != 0) return Err(BorrowMutError{});
        borrows_ = -1;
        return Ok(RefMut<T>(*this));
    }
    Ref<T> borrow(Location loc = Location::caller()) const {
        return try_borrow().expect("already mutably borrowed", loc);
    }
    RefMut<T> borrow_mut(Location loc = Location::caller()) const {
        return try_borrow_mut().expect("already borrowed", loc);
    }

private:
    friend class Ref<T>;
    friend class RefMut<T>;

    mutable T value_;
    mutable isize borrows_ = 0;  // > 0: shared borrows; −1: borrowed exclusively
};

}  // namespace quon::cell

namespace quon::fmt {

template <>
struct Impl<cell::BorrowError, Debug> {
    static Result fmt(const cell::BorrowError&, Formatter& f) { return f.write_str("BorrowError"); }
};
template <>
struct Impl<cell::BorrowMutError, Debug> {
    static Result fmt(const cell::BorrowMutError&, Formatter& f) { return f.write_str("BorrowMutError"); }
};

}  // namespace quon::fmt
