// Debug form of `Option`: `Some(value)` or `None`.
#pragma once

#include "base/fmt/builders.hpp"
#include "base/option/option.hpp"

namespace quon::fmt {

template <class T>
struct Impl<Option<T>, Debug> {
    static Result fmt(const Option<T>& o, Formatter& f) {
        if (o.is_none()) return f.write_str("None");
        return f.debug_tuple("Some").field(o.value()).finish();
    }
};

}  // namespace quon::fmt
