// The Debug form of a looked-up symbol: `Symbol { name: "..", addr: 0x..,
// lineno: .. }`, with the name and the line only when known.
#pragma once

#include "base/fmt/fmt.hpp"
#include "hosted/symbolize/resolve.hpp"

#pragma GCC visibility push(hidden)

namespace quon::fmt {
template <>
struct Impl<symbolize::Symbol, Debug> {
    static Result fmt(const symbolize::Symbol& s, Formatter& f);
};
}  // namespace quon::fmt

#pragma GCC visibility pop
