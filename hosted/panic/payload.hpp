// `panic::Payload`: the owned payload of a panic, as a catcher receives it.
//
// A payload is an object of any type on the heap, tested and read through
// `Any` (no run-time type information needed). A panic raised with a
// message carries its text: a `str` when the text is static (a literal, a
// fixed message of the library), otherwise a `String` made when the panic
// began unwinding. `resume_unwind` carries whatever value it is given.
#pragma once

#include <new>
#include <type_traits>

#include "base/alloc/layout.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/panic/any.hpp"
#include "base/panic/box_me_up.hpp"
#include "heap/alloc/global.hpp"
#include "heap/alloc/oom.hpp"
#include "heap/string/string.hpp"

namespace quon::panic {

// An `Any` holding a T that its owner may change.
template <class T>
class PayloadValue final : public Any {
public:
    explicit PayloadValue(T v) : value(static_cast<T&&>(v)) {}
    TypeId type_id() const override { return TypeId::of<T>(); }

    T value;

private:
    const void* object() const override { return &value; }
};

namespace detail {

template <class T>
void drop_boxed(Any* object) {
    constexpr alloc::Layout layout = alloc::Layout::of<PayloadValue<T>>();
    static_cast<PayloadValue<T>*>(object)->~PayloadValue<T>();
    alloc::Global().deallocate(object, layout);
}

}  // namespace detail

// Moves `value` to the heap as a payload.
template <class T>
[[nodiscard]] PayloadBox box_payload(T value) {
    constexpr alloc::Layout layout = alloc::Layout::of<PayloadValue<T>>();
    void* storage = alloc::Global().allocate(layout);
    if (storage == nullptr) [[unlikely]]
        alloc::handle_alloc_error(layout);
    PayloadValue<T>* boxed = ::new (storage) PayloadValue<T>(static_cast<T&&>(value));
    return PayloadBox{boxed, &detail::drop_boxed<T>};
}

class Payload {
public:
    // A payload holding `value`.
    template <class T>
    [[nodiscard]] static Payload new_(T value) {
        return Payload(box_payload<std::decay_t<T>>(static_cast<T&&>(value)));
    }
    // Takes an owned payload over.
    explicit Payload(PayloadBox raw) : raw_(raw) {}

    Payload(Payload&& other) noexcept : raw_(other.raw_) { other.raw_.object = nullptr; }
    Payload& operator=(Payload&& other) noexcept {
        if (this != &other) {
            release();
            raw_ = other.raw_;
            other.raw_.object = nullptr;
        }
        return *this;
    }
    Payload(const Payload&) = delete;
    Payload& operator=(const Payload&) = delete;
    ~Payload() { release(); }

    [[nodiscard]] const Any& get() const { return *raw_.object; }
    template <class T>
    [[nodiscard]] bool is() const {
        return raw_.object->is<T>();
    }
    // The value as a T, or null when it holds another type.
    template <class T>
    [[nodiscard]] const T* downcast_ref() const {
        return raw_.object->downcast_ref<T>();
    }
    // The text of a payload that is a `str` or a `String`.
    [[nodiscard]] Option<str> as_str() const;

    // Gives the payload up; the caller owns it.
    [[nodiscard]] PayloadBox into_raw() && {
        const PayloadBox raw = raw_;
        raw_.object = nullptr;
        return raw;
    }

private:
    void release() {
        if (raw_.object != nullptr) raw_.drop(raw_.object);
    }

    PayloadBox raw_;  // object null only when moved from
};

}  // namespace quon::panic

namespace quon::fmt {

// "Any { .. }", padded: what the payload holds is not known here.
template <>
struct Impl<panic::Payload, Debug> {
    static Result fmt(const panic::Payload& payload, Formatter& f);
};

}  // namespace quon::fmt
