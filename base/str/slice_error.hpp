// The panics of slicing a `str` at a bad byte range.
#pragma once

#include "base/chars/utf8.hpp"
#include "base/core/types.hpp"
#include "base/panic/location.hpp"
#include "base/str/str.hpp"

namespace quon::text {

// Panics for the range [begin, end) of `s` that is out of bounds, reversed,
// or not on character boundaries. The text is shown cut at the last
// character boundary not above 256 bytes, followed by "[...]" when cut:
//   "byte index {i} is out of bounds of `{text}`{ellipsis}"
//   "begin <= end ({begin} <= {end}) when slicing `{text}`{ellipsis}"
//   "byte index {i} is not a char boundary; it is inside {char:?} (bytes {a}..{b}) of `{text}`{ellipsis}"
[[noreturn, gnu::cold]] void slice_error_fail(str s, usize begin, usize end, Location loc = Location::caller());

// Panics with "attempted to index str up to maximum usize" (an inclusive
// range ending at the largest index).
[[noreturn, gnu::cold]] void str_index_overflow_fail(Location loc = Location::caller());

// Checks that [begin, end) is a valid byte range of `s`: begin <= end <= the
// length, both on character boundaries. Otherwise panics as above.
inline void check_slice(str s, usize begin, usize end, Location loc = Location::caller()) {
    if (!(begin <= end && chars::is_char_boundary(s, begin) && chars::is_char_boundary(s, end))) [[unlikely]]
        slice_error_fail(s, begin, end, loc);
}

}  // namespace quon::text
