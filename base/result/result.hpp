// `Result<T, E>`: either a success value T or an error E.
//
// Built from `Ok(value)` or `Err(error)`. For trivially copyable T and E the
// whole result is trivially copyable, so a `Result<Unit, Error>` travels in a
// register. `unwrap` and `expect` panic through the freestanding entry points
// with the error's Debug form; the error type must therefore have a Debug
// formatting function wherever they are used.
#pragma once

#include "base/core/traits.hpp"
#include "base/core/types.hpp"
#include "base/panicking/entry.hpp"

namespace quon {

template <class T>
struct OkValue {
    T value;
};
template <class E>
struct ErrValue {
    E value;
};

template <class T>
constexpr OkValue<std::decay_t<T>> Ok(T&& value) {
    return {static_cast<T&&>(value)};
}
constexpr OkValue<Unit> Ok() { return {Unit{}}; }
template <class E>
constexpr ErrValue<std::decay_t<E>> Err(E&& error) {
    return {static_cast<E&&>(error)};
}

template <class T>
class Option;

namespace detail {

template <class T, class E, bool Trivial = is_trivial_value<T> && is_trivial_value<E>>
class ResultStorage {
protected:
    constexpr ResultStorage(OkValue<T>&& v) : ok_(static_cast<T&&>(v.value)), is_ok_(true) {}
    constexpr ResultStorage(ErrValue<E>&& e) : err_(static_cast<E&&>(e.value)), is_ok_(false) {}

    union {
        T ok_;
        E err_;
    };
    TagOfAlign<(alignof(T) > alignof(E) ? alignof(T) : alignof(E))> is_ok_;  // 1 or 0
};

template <class T, class E>
class ResultStorage<T, E, false> {
protected:
    ResultStorage(OkValue<T>&& v) : ok_(static_cast<T&&>(v.value)), is_ok_(true) {}
    ResultStorage(ErrValue<E>&& e) : err_(static_cast<E&&>(e.value)), is_ok_(false) {}
    ResultStorage(const ResultStorage& o) : is_ok_(o.is_ok_) { construct_from(o); }
    ResultStorage(ResultStorage&& o) : is_ok_(o.is_ok_) { construct_from(static_cast<ResultStorage&&>(o)); }
    ResultStorage& operator=(const ResultStorage& o) {
        if (this != &o) {
            destroy();
            is_ok_ = o.is_ok_;
            construct_from(o);
        }
        return *this;
    }
    ResultStorage& operator=(ResultStorage&& o) {
        if (this != &o) {
            destroy();
            is_ok_ = o.is_ok_;
            construct_from(static_cast<ResultStorage&&>(o));
        }
        return *this;
    }
    ~ResultStorage() { destroy(); }

    union {
        T ok_;
        E err_;
    };
    bool is_ok_;

private:
    template <class Other>
    void construct_from(Other&& o) {
        if (is_ok_)
            ::new (static_cast<void*>(&ok_)) T(static_cast<Other&&>(o).ok_);
        else
            ::new (static_cast<void*>(&err_)) E(static_cast<Other&&>(o).err_);
    }
    void destroy() {
        if (is_ok_)
            ok_.~T();
        else
            err_.~E();
    }
};

}  // namespace detail

template <class T, class E>
class [[nodiscard]] Result : private detail::ResultStorage<T, E> {
    using Base = detail::ResultStorage<T, E>;

public:
    template <class U>
        requires std::is_constructible_v<T, U&&>
    constexpr Result(OkValue<U>&& v) : Base(OkValue<T>{T(static_cast<U&&>(v.value))}) {}
    template <class U>
        requires std::is_constructible_v<E, U&&>
    constexpr Result(ErrValue<U>&& e) : Base(ErrValue<E>{E(static_cast<U&&>(e.value))}) {}

    constexpr bool is_ok() const { return this->is_ok_; }
    constexpr bool is_err() const { return !this->is_ok_; }

    // Unchecked access: the caller has tested `is_ok()` / `is_err()`.
    constexpr T& value() & { return this->ok_; }
    constexpr const T& value() const& { return this->ok_; }
    constexpr E& error() & { return this->err_; }
    constexpr const E& error() const& { return this->err_; }

    // The success value; panics with "called `Result::unwrap()` on an `Err`
    // value: " and the error's Debug form.
    T unwrap(Location loc = Location::caller()) && {
        if (is_err()) [[unlikely]]
            fail("called `Result::unwrap()` on an `Err` value", loc);
        return static_cast<T&&>(this->ok_);
    }
    const T& unwrap(Location loc = Location::caller()) const& {
        if (is_err()) [[unlikely]]
            fail("called `Result::unwrap()` on an `Err` value", loc);
        return this->ok_;
    }
    // The success value; panics with `message`, ": " and the error's Debug form.
    T expect(str message, Location loc = Location::caller()) && {
        if (is_err()) [[unlikely]]
            fail(message, loc);
        return static_cast<T&&>(this->ok_);
    }
    // The error; panics with "called `Result::unwrap_err()` on an `Ok` value: "
    // and the value's Debug form.
    E unwrap_err(Location loc = Location::caller()) && {
        if (is_ok()) [[unlikely]]
            fail_ok("called `Result::unwrap_err()` on an `Ok` value", loc);
        return static_cast<E&&>(this->err_);
    }
    T unwrap_or(T fallback) && { return is_ok() ? static_cast<T&&>(this->ok_) : static_cast<T&&>(fallback); }

    Option<T> ok() &&;
    Option<E> err() &&;

    template <class F>
    auto map(F&& f) && -> Result<decltype(f(static_cast<T&&>(this->ok_))), E> {
        if (is_ok()) return Ok(f(static_cast<T&&>(this->ok_)));
        return Err(static_cast<E&&>(this->err_));
    }
    template <class F>
    auto map_err(F&& f) && -> Result<T, decltype(f(static_cast<E&&>(this->err_)))> {
        if (is_ok()) return Ok(static_cast<T&&>(this->ok_));
        return Err(f(static_cast<E&&>(this->err_)));
    }

    friend constexpr bool operator==(const Result& a, const Result& b) {
        if (a.is_ok() != b.is_ok()) return false;
        return a.is_ok() ? a.ok_ == b.ok_ : a.err_ == b.err_;
    }

private:
    [[noreturn, gnu::cold]] void fail(str message, Location loc) const;
    [[noreturn, gnu::cold]] void fail_ok(str message, Location loc) const;
};

}  // namespace quon

namespace quon {

namespace fmt {
struct Debug;
template <class T, class Interface>
Result erased(const void* value, Formatter& f);
}  // namespace fmt

template <class T, class E>
void Result<T, E>::fail(str message, Location loc) const {
    panicking::unwrap_failed(message, &this->err_, &fmt::erased<E, fmt::Debug>, loc);
}
template <class T, class E>
void Result<T, E>::fail_ok(str message, Location loc) const {
    panicking::unwrap_failed(message, &this->ok_, &fmt::erased<T, fmt::Debug>, loc);
}

}  // namespace quon

// The Debug machinery that `unwrap` reaches for, and `Option`; included last
// because both need `Result` itself.
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"

namespace quon {

template <class T, class E>
Option<T> Result<T, E>::ok() && {
    if (is_ok()) return Some(static_cast<T&&>(this->ok_));
    return None;
}
template <class T, class E>
Option<E> Result<T, E>::err() && {
    if (is_err()) return Some(static_cast<E&&>(this->err_));
    return None;
}

}  // namespace quon
