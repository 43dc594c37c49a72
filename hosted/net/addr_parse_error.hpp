// The error of every address parser: the text is not an address of the
// asked kind. It carries nothing; the parse never reports where it failed.
#pragma once

#include "base/fmt/argument.hpp"
#include "base/str/str.hpp"

namespace quon::net {

struct AddrParseError {
    friend constexpr bool operator==(AddrParseError, AddrParseError) { return true; }
};

inline str description(const AddrParseError&) { return "invalid IP address syntax"; }

}  // namespace quon::net

namespace quon::fmt {

// The description, written as is: width and fill do not apply.
template <>
struct Impl<net::AddrParseError, Display> {
    static Result fmt(const net::AddrParseError& e, Formatter& f);
};
// AddrParseError(())
template <>
struct Impl<net::AddrParseError, Debug> {
    static Result fmt(const net::AddrParseError& e, Formatter& f);
};

}  // namespace quon::fmt
