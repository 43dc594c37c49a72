// `Option<T>`: a value that may be absent.
//
// Built from `Some(value)` or `None`. For trivially copyable T the option is
// trivially copyable. `unwrap` panics with "called `Option::unwrap()` on a
// `None` value"; `expect` panics with the caller's message.
#pragma once

#include "base/core/traits.hpp"
#include "base/core/types.hpp"
#include "base/panicking/entry.hpp"

namespace quon {

struct NoneType {
    // Taking an int leaves the type without a default constructor, so a bare `{}` cannot turn into
    // a NoneType.
    explicit constexpr NoneType(int) {}
};
inline constexpr NoneType None{0};

template <class T>
struct SomeValue {
    T value;
};
// The type is decayed, so an lvalue is copied, an rvalue is moved and an array is held as a
// pointer.
template <class T>
constexpr SomeValue<std::decay_t<T>> Some(T&& value) {
    return {static_cast<T&&>(value)};
}

namespace detail {

// Declares no copy, move or destructor, so the implicit ones apply and stay trivial when those of
// T are.
template <class T, bool Trivial = is_trivial_value<T>>
class OptionStorage {
protected:
    constexpr OptionStorage() : empty_(), is_some_(false) {}
    constexpr OptionStorage(T&& v) : value_(static_cast<T&&>(v)), is_some_(true) {}

    struct Empty {};
    union {
        Empty empty_;
        T value_;
    };
    TagOfAlign<alignof(T)> is_some_;  // 1 or 0
};

// The union destroys nothing by itself, so `is_some_` must be true exactly while `value_` is
// alive.
template <class T>
class OptionStorage<T, false> {
protected:
    OptionStorage() : empty_(), is_some_(false) {}
    OptionStorage(T&& v) : value_(static_cast<T&&>(v)), is_some_(true) {}
    OptionStorage(const OptionStorage& o) : is_some_(o.is_some_) {
        if (is_some_) ::new (static_cast<void*>(&value_)) T(o.value_);
    }
    // The source keeps its flag: it still holds a moved-from T, which its own destructor ends.
    OptionStorage(OptionStorage&& o) : is_some_(o.is_some_) {
        if (is_some_) ::new (static_cast<void*>(&value_)) T(static_cast<T&&>(o.value_));
    }
    OptionStorage& operator=(const OptionStorage& o) {
        // Without this test, self-assignment would destroy the value it is about to copy.
        if (this != &o) {
            reset();
            if (o.is_some_) {
                ::new (static_cast<void*>(&value_)) T(o.value_);
                // Set only after construction, so if T's constructor throws, the option is left
                // empty and no dead value is destroyed later.
                is_some_ = true;
            }
        }
        return *this;
    }
    OptionStorage& operator=(OptionStorage&& o) {
        if (this != &o) {
            reset();
            if (o.is_some_) {
                ::new (static_cast<void*>(&value_)) T(static_cast<T&&>(o.value_));
                is_some_ = true;
            }
        }
        return *this;
    }
    ~OptionStorage() { reset(); }

    // Clearing the flag makes a second call do nothing.
    void reset() {
        if (is_some_) {
            value_.~T();
            is_some_ = false;
        }
    }

    struct Empty {};
    union {
        Empty empty_;
        T value_;
    };
    bool is_some_;
};

}  // namespace detail

template <class T>
class [[nodiscard]] Option : private detail::OptionStorage<T> {
    using Base = detail::OptionStorage<T>;

public:
    constexpr Option() : Base() {}
    constexpr Option(NoneType) : Base() {}
    // Converts to T here, so `Option<u64> o = Some(5)` turns a SomeValue<int> into a stored u64.
    template <class U>
        requires std::is_constructible_v<T, U&&>
    constexpr Option(SomeValue<U>&& v) : Base(T(static_cast<U&&>(v.value))) {}

    constexpr bool is_some() const { return this->is_some_; }
    constexpr bool is_none() const { return !this->is_some_; }

    // Unchecked access: the caller has tested `is_some()`.
    constexpr T& value() & { return this->value_; }
    constexpr const T& value() const& { return this->value_; }

    // Moves the value out but leaves the option marked as present, with a moved-from T inside.
    T unwrap(Location loc = Location::caller()) && {
        if (is_none()) [[unlikely]]
            panicking::panic("called `Option::unwrap()` on a `None` value", loc);
        return static_cast<T&&>(this->value_);
    }
    constexpr const T& unwrap(Location loc = Location::caller()) const& {
        if (is_none()) [[unlikely]]
            panicking::panic("called `Option::unwrap()` on a `None` value", loc);
        return this->value_;
    }
    T expect(str message, Location loc = Location::caller()) && {
        if (is_none()) [[unlikely]]
            panicking::expect_failed(message, loc);
        return static_cast<T&&>(this->value_);
    }
    // Returns a copy and leaves the option as it was; the fallback is built by the caller even
    // when a value is present.
    constexpr T unwrap_or(T fallback) const& { return is_some() ? this->value_ : fallback; }

    // Calls `f` only when a value is present, passing it by const reference, so the option keeps
    // its value.
    template <class F>
    auto map(F&& f) const& -> Option<decltype(f(this->value_))> {
        if (is_some()) return Some(f(this->value_));
        return None;
    }

    // The flags are compared first, so `value_` is read only when both sides hold one: two empty
    // options are equal, and Some(0) differs from None.
    friend constexpr bool operator==(const Option& a, const Option& b) {
        if (a.is_some() != b.is_some()) return false;
        return !a.is_some() || a.value_ == b.value_;
    }
    friend constexpr bool operator==(const Option& a, NoneType) { return a.is_none(); }
};

}  // namespace quon
