// Formatting functions of the basic types: text, bool, char, the unit value,
// `fmt::Error` and `Alignment`.
#pragma once

#include "base/fmt/argument.hpp"
#include "base/fmt/arguments.hpp"
#include "base/fmt/formatter.hpp"
#include "base/str/str.hpp"

namespace quon::fmt {

template <>
struct Impl<str, Display> {
    static Result fmt(const str& s, Formatter& f) { return f.pad(s); }
};
// A string literal formats as its text.
template <usize N>
struct Impl<char[N], Display> {
    static Result fmt(const char (&s)[N], Formatter& f) { return Impl<str, Display>::fmt(str(s), f); }
};
template <>
struct Impl<bool, Display> {
    static Result fmt(const bool& b, Formatter& f);
};
template <>
struct Impl<bool, Debug> {
    static Result fmt(const bool& b, Formatter& f) { return Impl<bool, Display>::fmt(b, f); }
};
template <>
struct Impl<char32_t, Display> {
    static Result fmt(const char32_t& c, Formatter& f);
};
template <>
struct Impl<Unit, Debug> {
    static Result fmt(const Unit&, Formatter& f);
};
template <>
struct Impl<Error, Display> {
    static Result fmt(const Error&, Formatter& f);
};
template <>
struct Impl<Error, Debug> {
    static Result fmt(const Error&, Formatter& f);
};
template <>
struct Impl<Alignment, Debug> {
    static Result fmt(const Alignment& a, Formatter& f);
};
// Arguments nested in a template: formatted with fresh default settings.
template <>
struct Impl<Arguments, Display> {
    static Result fmt(const Arguments& a, Formatter& f);
};
template <>
struct Impl<Arguments, Debug> {
    static Result fmt(const Arguments& a, Formatter& f) { return Impl<Arguments, Display>::fmt(a, f); }
};

// What a borrowed cell shows in place of a value it cannot lend out.
struct BorrowedPlaceholder {};
template <>
struct Impl<BorrowedPlaceholder, Debug> {
    static Result fmt(const BorrowedPlaceholder&, Formatter& f);
};

// The type of a value that cannot exist; its Display is unreachable.
struct Never {
    Never() = delete;
};
template <>
struct Impl<Never, Display> {
    [[noreturn]] static Result fmt(const Never&, Formatter&) { __builtin_trap(); }
};

// The error interface's description of `fmt::Error`.
inline str description(const Error&) { return "an error occurred when formatting an argument"; }

}  // namespace quon::fmt
