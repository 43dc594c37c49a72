// `with_newline(S)`: a compiled-template text with "\n" appended, for the
// `...ln` forms of the printing and writing functions.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/template.hpp"

namespace quon::fmt {

// The template `s` followed by a newline.
template <usize N>
consteval FixedString<N + 1> with_newline(const FixedString<N>& s) {
    char chars[N + 1] = {};
    for (usize i = 0; i + 1 < N; ++i) chars[i] = s.chars[i];
    chars[N - 1] = '\n';
    return FixedString<N + 1>(chars);
}

}  // namespace quon::fmt
