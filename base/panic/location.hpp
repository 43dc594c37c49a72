// A source position, recorded for every panic site.
//
// C++ callers obtain their caller's position through a defaulted parameter:
// a function declared `void f(Location loc = Location::caller())` receives the
// file, line and column of the expression that called it.
#pragma once

#include <source_location>

#include "base/core/types.hpp"
#include "base/str/str.hpp"

namespace quon {

class Location {
public:
    static constexpr Location internal_constructor(str file, u32 line, u32 col) {
        return Location(file, line, col);
    }

    // The position of the call site that evaluated this default argument.
#if __has_builtin(__builtin_source_location)
    static constexpr Location caller(std::source_location at = std::source_location::current()) {
        return Location(str::from_c_str(at.file_name()), at.line(), at.column());
    }
#else
    static constexpr Location caller(const char* file = __builtin_FILE(), u32 line = __builtin_LINE(),
                                     u32 col = __builtin_COLUMN()) {
        return Location(str::from_c_str(file), line, col);
    }
#endif

    constexpr str file() const { return file_; }
    constexpr u32 line() const { return line_; }
    constexpr u32 column() const { return col_; }

private:
    constexpr Location(str file, u32 line, u32 col) : file_(file), line_(line), col_(col) {}

    str file_;
    u32 line_;
    u32 col_;
};

}  // namespace quon
