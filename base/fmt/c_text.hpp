// Formatting of the C++ text types that are not the library's own: `char`
// and zero-terminated texts (`const char*`, `char*`), and the two routines
// that format bytes meant as UTF-8, which the standard-text formatting
// (interop/std_string.hpp) shares.
//
//   char, Display          the character; a byte above 0x7F, which is not a
//                          character by itself, as U+FFFD
//   char, Debug            quoted and escaped as a char32_t; a byte above
//                          0x7F as '\xNN' (lower-case hexadecimal)
//   const char*, Display   the text up to its zero byte, as `display_bytes`
//                          writes it; a null pointer panics
//   const char*, Pointer   the address (num.hpp), as for every pointer; Debug
//                          too stays the address
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"

namespace quon::fmt {

// Bytes meant as UTF-8, Display: the text, padded as a `str` is, when they
// are UTF-8; otherwise the repaired text (valid runs as they are, one U+FFFD
// for each broken part), padded the same way.
Result display_bytes(const char* bytes, usize len, Formatter& f);
// Debug: between double quotes, escaped as a `str` is, each byte of a broken
// part as \xNN.
Result debug_bytes(const char* bytes, usize len, Formatter& f);

template <>
struct Impl<char, Display> {
    static Result fmt(const char& c, Formatter& f);
};
template <>
struct Impl<char, Debug> {
    static Result fmt(const char& c, Formatter& f);
};
template <>
struct Impl<const char*, Display> {
    static Result fmt(const char* const& s, Formatter& f);
};
template <>
struct Impl<char*, Display> {
    static Result fmt(char* const& s, Formatter& f) { return Impl<const char*, Display>::fmt(s, f); }
};

}  // namespace quon::fmt
