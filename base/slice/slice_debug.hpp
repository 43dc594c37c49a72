// Debug form of `Slice<T>`: its elements as a list, `[1, 2, 3]`.
#pragma once

#include "base/fmt/argument.hpp"
#include "base/fmt/builders.hpp"
#include "base/slice/slice.hpp"

namespace quon::fmt {

template <class T>
    requires Implements<std::remove_const_t<T>, Debug>
struct Impl<Slice<T>, Debug> {
    static Result fmt(const Slice<T>& s, Formatter& f) {
        DebugList list = f.debug_list();
        for (const T& item : s) list.entry(static_cast<const std::remove_const_t<T>&>(item));
        return list.finish();
    }
};

}  // namespace quon::fmt
