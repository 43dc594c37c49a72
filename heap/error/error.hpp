// The error interface every error type of the library implements, and the
// boxed form in which an error travels inside other errors.
//
// Operations, in dispatch order: `source`, `type_id`, `backtrace`,
// `description`, `cause`, then the Display and Debug forms. A type joins by
// deriving from `ErrorOf<Self>`, which supplies its type identity, and
// overriding `display` and `debug` (and whatever else it has to say). The type
// identity needs no run-time type information: it is the address of a
// variable that exists once per type.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/formatter.hpp"
#include "base/str/str.hpp"
#include "heap/alloc/heap_object.hpp"
#include "heap/boxed/box.hpp"
#include "heap/string/cow.hpp"
#include "heap/string/string.hpp"

namespace quon::error {

// The identity of a type; equal for equal types, distinct otherwise.
using TypeId = const void*;

namespace detail {
template <class T>
inline constexpr char TYPE_TAG = 0;
}

template <class T>
constexpr TypeId type_id_of() {
    return &detail::TYPE_TAG<T>;
}

class Error : public alloc::HeapObject {
public:
    virtual ~Error() = default;

    // The error this one was caused by, if any.
    virtual const Error* source() const { return nullptr; }
    virtual TypeId type_id() const = 0;
    // The backtrace captured with the error; none of the library's errors carry one.
    virtual const void* backtrace() const { return nullptr; }
    // A short fixed text; the library's own errors return their texts.
    virtual str description() const { return "description() is deprecated; use Display"; }
    virtual const Error* cause() const { return source(); }
    virtual fmt::Result display(fmt::Formatter& f) const = 0;
    virtual fmt::Result debug(fmt::Formatter& f) const = 0;

    template <class T>
    bool is() const {
        return type_id() == type_id_of<T>();
    }
    // The concrete object, or null when it is not a T.
    template <class T>
    const T* downcast_ref() const {
        return is<T>() ? static_cast<const T*>(this) : nullptr;
    }
    template <class T>
    T* downcast_mut() {
        return is<T>() ? static_cast<T*>(this) : nullptr;
    }

protected:
    Error() = default;
    Error(const Error&) = default;
    Error& operator=(const Error&) = default;
};

template <class Self>
class ErrorOf : public Error {
public:
    TypeId type_id() const final { return type_id_of<Self>(); }
};

// An owned error object of any type; may be sent to and shared between threads.
using BoxError = Box<Error>;

// A text wrapped as an error. Display pads the text; Debug quotes and escapes
// it; `description` is the text; there is no source.
class StringError final : public ErrorOf<StringError> {
public:
    explicit StringError(String text) : text_(static_cast<String&&>(text)) {}
    str description() const override { return text_.as_str(); }
    fmt::Result display(fmt::Formatter& f) const override;
    fmt::Result debug(fmt::Formatter& f) const override;
    const String& text() const { return text_; }

private:
    String text_;
};

// Conversions into a boxed error: each text becomes an owned string inside a
// new string-error object.
BoxError from_string(String&& text);
BoxError from_str(str text);
BoxError from_cow(Cow<str>&& text);

// Iterates an error and its sources: the error itself first, then each
// `source()` in turn.
class Chain {
public:
    explicit Chain(const Error* first) : current(first) {}
    // The next error, or null at the end of the chain.
    const Error* next() {
        const Error* e = current;
        if (e != nullptr) current = e->source();
        return e;
    }

    const Error* current;  // the next error to hand out, or null
};

}  // namespace quon::error

namespace quon::fmt {

// An error's Display and Debug are its own; any type derived from the
// interface formats through it.
template <class T>
    requires std::is_base_of_v<error::Error, T>
struct Impl<T, Display> {
    static Result fmt(const T& e, Formatter& f) { return e.display(f); }
};
template <class T>
    requires std::is_base_of_v<error::Error, T>
struct Impl<T, Debug> {
    static Result fmt(const T& e, Formatter& f) { return e.debug(f); }
};
template <>
struct Impl<error::BoxError, Display> {
    static Result fmt(const error::BoxError& e, Formatter& f) { return e->display(f); }
};
template <>
struct Impl<error::BoxError, Debug> {
    static Result fmt(const error::BoxError& e, Formatter& f) { return e->debug(f); }
};
// Chain { current: Some(..) }, with the current error's Debug form.
template <>
struct Impl<error::Chain, Debug> {
    static Result fmt(const error::Chain& c, Formatter& f);
};

}  // namespace quon::fmt
