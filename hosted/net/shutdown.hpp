// `Shutdown`: which halves of a connection `shutdown` closes.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"

namespace quon::net {

enum class Shutdown : u8 {
    Read,   // further receives see the end of the stream
    Write,  // further sends fail; the peer sees the end of the stream
    Both,
};

}  // namespace quon::net

namespace quon::fmt {

// The variant name: `Read`, `Write`, `Both`.
template <>
struct Impl<net::Shutdown, Debug> {
    static Result fmt(const net::Shutdown& how, Formatter& f);
};

}  // namespace quon::fmt
