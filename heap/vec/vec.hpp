// `Vec<T>`: a growable array that owns its elements.
//
// Three words: the element pointer and the capacity (its `RawVec`), then the
// length. Invariants: the first `len()` slots hold live elements, the rest of
// the capacity is raw storage; growth follows the amortised policy of
// `RawVec`. A `Vec` destroys its elements and frees its block when it dies.
//
// Element moves inside the buffer (insert, remove, growth) use T's move
// constructor, which must not throw; copies use its copy constructor.
#pragma once

#include <initializer_list>

#include "base/core/traits.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/builders.hpp"
#include "base/option/option.hpp"
#include "base/panic/location.hpp"
#include "base/result/result.hpp"
#include "base/slice/slice.hpp"
#include "heap/alloc/try_reserve_error.hpp"
#include "heap/raw_vec/raw_vec.hpp"
#include "heap/raw_vec/elements.hpp"
#include "heap/vec/index_fail.hpp"

namespace quon {

template <class T>
class Vec {
public:
    // What `into_raw_parts` hands over.
    struct RawParts {
        T* ptr;
        usize length;
        usize capacity;
    };

    Vec() : buf_(), len_(0) {}

    // Room for exactly `capacity` elements (no block for 0).
    static Vec with_capacity(usize capacity) { return Vec(RawVec<T>::with_capacity(capacity), 0); }

    // Takes over a buffer: `ptr` and `capacity` as a `RawVec` would hold them,
    // the first `length` slots live.
    static Vec from_raw_parts(T* ptr, usize length, usize capacity) {
        return Vec(RawVec<T>::from_raw_parts(ptr, capacity), length);
    }

    // A copy of the elements, with capacity equal to their number.
    static Vec from_slice(Slice<const T> items) {
        Vec v = with_capacity(items.len());
        raw_vec::copy_construct(v.data(), items.data(), items.len());
        v.len_ = items.len();
        return v;
    }

    Vec(std::initializer_list<T> items) : Vec(from_slice(Slice<const T>(items.begin(), items.size()))) {}

    // A copy with capacity equal to the length.
    Vec(const Vec& other) : Vec(from_slice(other.as_slice())) {}
    // Copies into this vector's own buffer, growing it only when needed.
    Vec& operator=(const Vec& other) {
        if (this != &other) clone_from(other);
        return *this;
    }
    Vec(Vec&& other) noexcept : buf_(static_cast<RawVec<T>&&>(other.buf_)), len_(other.len_) { other.len_ = 0; }
    Vec& operator=(Vec&& other) noexcept {
        if (this != &other) {
            clear();
            buf_ = static_cast<RawVec<T>&&>(other.buf_);
            len_ = other.len_;
            other.len_ = 0;
        }
        return *this;
    }

    ~Vec() { raw_vec::destroy(data(), len_); }

    usize len() const { return len_; }
    usize capacity() const { return buf_.capacity(); }
    bool is_empty() const { return len_ == 0; }
    // The names generic C++ code expects, beside `len` and `is_empty`.
    usize size() const { return len_; }
    bool empty() const { return len_ == 0; }

    T* data() { return buf_.ptr(); }
    const T* data() const { return buf_.ptr(); }
    Slice<T> as_mut_slice() { return Slice<T>(data(), len_); }
    Slice<const T> as_slice() const { return Slice<const T>(data(), len_); }

    T* begin() { return data(); }
    T* end() { return data() + len_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + len_; }

    // Checked access: an index at or past the length panics with the
    // bounds-check message. An operator cannot take the caller's position as
    // a defaulted argument, so its panic names a line of slice.hpp; `at`
    // names the caller's.
    T& operator[](usize index) { return as_mut_slice()[index]; }
    const T& operator[](usize index) const { return as_slice()[index]; }
    T& at(usize index, Location loc = Location::caller()) { return as_mut_slice().at(index, loc); }
    const T& at(usize index, Location loc = Location::caller()) const { return as_slice().at(index, loc); }

    // Room for at least `additional` more elements (amortised growth). A
    // capacity above 2^64 - 1 bytes panics with "capacity overflow"; a
    // refused allocation goes to `handle_alloc_error`.
    void reserve(usize additional) { buf_.reserve(len_, additional); }
    // Room for exactly `additional` more elements, if there is not already.
    void reserve_exact(usize additional) { buf_.reserve_exact(len_, additional); }
    // As above, but failure is returned and leaves the vector unchanged.
    Result<Unit, alloc::TryReserveError> try_reserve(usize additional) { return buf_.try_reserve(len_, additional); }
    Result<Unit, alloc::TryReserveError> try_reserve_exact(usize additional) {
        return buf_.try_reserve_exact(len_, additional);
    }

    // Capacity down to the length.
    void shrink_to_fit() { buf_.shrink_to_fit(len_, len_); }
    // Capacity down to the larger of the length and `min_capacity`; panics
    // with "Tried to shrink to a larger capacity" when that exceeds the
    // capacity.
    void shrink_to(usize min_capacity) { buf_.shrink_to_fit(len_ > min_capacity ? len_ : min_capacity, len_); }

    void push(const T& value) {
        if (len_ == capacity()) [[unlikely]] {
            T copy(value);  // `value` may live in the buffer that grows
            buf_.reserve(len_, 1);
            ::new (static_cast<void*>(data() + len_)) T(static_cast<T&&>(copy));
        } else {
            ::new (static_cast<void*>(data() + len_)) T(value);
        }
        ++len_;
    }
    void push(T&& value) {
        if (len_ == capacity()) [[unlikely]] {
            T moved(static_cast<T&&>(value));
            buf_.reserve(len_, 1);
            ::new (static_cast<void*>(data() + len_)) T(static_cast<T&&>(moved));
        } else {
            ::new (static_cast<void*>(data() + len_)) T(static_cast<T&&>(value));
        }
        ++len_;
    }

    // The last element, removed; None when empty.
    Option<T> pop() {
        if (len_ == 0) return None;
        --len_;
        T* last = data() + len_;
        Option<T> out = Some(static_cast<T&&>(*last));
        last->~T();
        return out;
    }

    // Inserts at `index`, shifting the later elements up. Panics with
    // "insertion index (is {index}) should be <= len (is {len})".
    void insert(usize index, T value, Location loc = Location::caller()) {
        if (index > len_) [[unlikely]]
            vec::insert_index_fail(index, len_, loc);
        if (len_ == capacity()) buf_.reserve(len_, 1);
        T* p = data() + index;
        raw_vec::relocate(p + 1, p, len_ - index);
        ::new (static_cast<void*>(p)) T(static_cast<T&&>(value));
        ++len_;
    }

    // Removes the element at `index`, shifting the later ones down. Panics
    // with "removal index (is {index}) should be < len (is {len})".
    T remove(usize index, Location loc = Location::caller()) {
        if (index >= len_) [[unlikely]]
            vec::remove_index_fail(index, len_, loc);
        T* p = data() + index;
        T out(static_cast<T&&>(*p));
        p->~T();
        raw_vec::relocate(p, p + 1, len_ - index - 1);
        --len_;
        return out;
    }

    // Removes the element at `index`, moving the last element into its
    // place. Panics with "swap_remove index (is {index}) should be < len (is {len})".
    T swap_remove(usize index, Location loc = Location::caller()) {
        if (index >= len_) [[unlikely]]
            vec::swap_remove_index_fail(index, len_, loc);
        T* p = data() + index;
        T out(static_cast<T&&>(*p));
        p->~T();
        raw_vec::relocate(p, data() + len_ - 1, index + 1 == len_ ? 0 : 1);
        --len_;
        return out;
    }

    // Moves the elements from `at` on into a new vector of exactly that many.
    // Panics with "`at` split index (is {at}) should be <= len (is {len})".
    Vec split_off(usize at, Location loc = Location::caller()) {
        if (at > len_) [[unlikely]]
            vec::split_off_index_fail(at, len_, loc);
        const usize tail = len_ - at;
        Vec other = with_capacity(tail);
        raw_vec::relocate(other.data(), data() + at, tail);
        other.len_ = tail;
        len_ = at;
        return other;
    }

    // Drops the elements from `length` on; nothing happens when there are no more.
    void truncate(usize length) {
        if (length >= len_) return;
        const usize old = len_;
        len_ = length;
        raw_vec::destroy(data() + length, old - length);
    }
    void clear() { truncate(0); }

    // Appends copies of `items`, which may be part of this vector itself.
    void extend_from_slice(Slice<const T> items) {
        const T* src = items.data();
        const usize n = items.len();
        if (n > capacity() - len_) {
            const bool inside = raw_vec::points_into(src, data(), len_);
            const usize offset = inside ? static_cast<usize>(src - data()) : 0;
            buf_.reserve(len_, n);
            if (inside) src = data() + offset;
        }
        raw_vec::copy_construct(data() + len_, src, n);
        len_ += n;
    }

    // Moves every element of `other` to the end of this vector; `other`
    // keeps its buffer and becomes empty.
    void append(Vec& other) {
        if (&other == this) return;
        reserve(other.len_);
        raw_vec::relocate(data() + len_, other.data(), other.len_);
        len_ += other.len_;
        other.len_ = 0;
    }

    // Grows with copies of `value` or truncates to `length` elements.
    void resize(usize length, const T& value) {
        if (length <= len_) {
            truncate(length);
            return;
        }
        T copy(value);  // `value` may live in the buffer that grows
        reserve(length - len_);
        for (T* p = data() + len_; len_ < length; ++p, ++len_) ::new (static_cast<void*>(p)) T(copy);
    }

    // Sets the length without touching the elements: the caller has made
    // the first `length` slots (length <= capacity) live, or will treat the
    // ones cut off as moved-out.
    void set_len(usize length) { len_ = length; }

    // Gives up the buffer: pointer, length, capacity. The vector becomes empty.
    RawParts into_raw_parts() {
        RawParts parts{data(), len_, capacity()};
        buf_.leak();
        len_ = 0;
        return parts;
    }

    friend bool operator==(const Vec& a, const Vec& b) {
        if (a.len_ != b.len_) return false;
        for (usize i = 0; i < a.len_; ++i)
            if (!(a.data()[i] == b.data()[i])) return false;
        return true;
    }

private:
    Vec(RawVec<T>&& buf, usize length) : buf_(static_cast<RawVec<T>&&>(buf)), len_(length) {}

    void clone_from(const Vec& other) {
        truncate(other.len_);
        // Assign over the elements both have, then copy the rest.
        for (usize i = 0; i < len_; ++i) data()[i] = other.data()[i];
        extend_from_slice(Slice<const T>(other.data() + len_, other.len_ - len_));
    }

    RawVec<T> buf_;
    usize len_;
};

}  // namespace quon

namespace quon::fmt {

// The elements as a list: `[1, 2, 3]`.
template <class T>
    requires Implements<T, Debug>
struct Impl<Vec<T>, Debug> {
    static Result fmt(const Vec<T>& v, Formatter& f) { return f.debug_list().entries(v).finish(); }
};

}  // namespace quon::fmt
