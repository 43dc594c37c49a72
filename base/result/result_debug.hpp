// Debug form of `Result`: `Ok(value)` or `Err(error)`.
#pragma once

#include "base/fmt/builders.hpp"
#include "base/result/result.hpp"

namespace quon::fmt {

template <class T, class E>
struct Impl<quon::Result<T, E>, Debug> {
    static Result fmt(const quon::Result<T, E>& r, Formatter& f) {
        if (r.is_ok()) return f.debug_tuple("Ok").field(r.value()).finish();
        return f.debug_tuple("Err").field(r.error()).finish();
    }
};

}  // namespace quon::fmt
