// The pieces every formatting function is written against: the error value,
// the formatting interfaces, the trait through which a type supplies its
// formatting functions, and the type-erased argument.
//
// A type joins the formatting system by specialising `fmt::Impl`:
//
//     template <> struct quon::fmt::Impl<Point, quon::fmt::Debug> {
//         static fmt::Result fmt(const Point& p, Formatter& f);
//     };
//
// One specialisation per interface it supports. The template front end
// rejects at compile time any argument whose type lacks the asked interface.
#pragma once

#include "base/core/types.hpp"
#include "base/panicking/entry.hpp"
#include "base/result/result.hpp"

namespace quon::fmt {

// Formatting failed; carries no cause.
struct Error {
    friend constexpr bool operator==(Error, Error) { return true; }
};

// Formatting result: success or `fmt::Error` (an alias of `quon::Result<Unit, Error>`).
constexpr Result ok() { return Ok(); }
constexpr Result err() { return Err(Error{}); }

// The formatting interfaces.
struct Display {};
struct Debug {};
struct LowerHex {};
struct UpperHex {};
struct Octal {};
struct Binary {};
struct LowerExp {};
struct UpperExp {};
struct Pointer {};

// Specialised per (type, interface) with `static Result fmt(const T&, Formatter&)`.
template <class T, class Interface>
struct Impl;

template <class T, class Interface>
concept Implements = requires(const T& value, Formatter& f) {
    { Impl<T, Interface>::fmt(value, f) } -> std::same_as<Result>;
};

// The formatting function of T for Interface, with the erased signature.
template <class T, class Interface>
Result erased(const void* value, Formatter& f) {
    return Impl<T, Interface>::fmt(*static_cast<const T*>(value), f);
}

// A type-erased argument: the value and its formatting function.
class ArgumentV1 {
public:
    constexpr ArgumentV1() : formatter_(nullptr), value_(nullptr) {}
    constexpr ArgumentV1(const void* value, FmtFn formatter) : formatter_(formatter), value_(value) {}

    template <class Interface, class T>
    static ArgumentV1 make(const T& value) {
        return ArgumentV1(&value, &erased<T, Interface>);
    }

    // An argument holding a count (a width or precision taken from the
    // argument list). Recognised later by its function, the count marker.
    static ArgumentV1 from_usize(const usize& count);

    // The count, when this argument was built by `from_usize`.
    Option<usize> as_usize() const;

    Result call(Formatter& f) const { return formatter_(value_, f); }

private:
    // The function comes first: with the value first, g++'s block
    // vectoriser merges the two stores of each argument into one vector
    // store built in a register, which in a function with many formatting
    // calls costs more code than the plain stores and keeps the calls from
    // sharing stack.
    FmtFn formatter_;
    const void* value_;
};

}  // namespace quon::fmt

#include "base/option/option.hpp"
