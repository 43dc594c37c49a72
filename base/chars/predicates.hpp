// Character classification built on the Unicode 13.0.0 property lookups.
//
// Every predicate answers exactly as the lookup it names; ASCII is decided
// inline and only the rest reaches the tables.
#pragma once

#include "base/unicode/properties.hpp"

namespace quon::chars {

// Alphabetic.
inline bool is_alphabetic(char32_t c) {
    const u32 v = static_cast<u32>(c);
    if (v < 0x80) return ((v | 0x20) - 'a') < 26;
    return unicode::alphabetic::lookup(c);
}

// Lowercase.
inline bool is_lowercase(char32_t c) {
    const u32 v = static_cast<u32>(c);
    if (v < 0x80) return (v - 'a') < 26;
    return unicode::lowercase::lookup(c);
}

// Uppercase.
inline bool is_uppercase(char32_t c) {
    const u32 v = static_cast<u32>(c);
    if (v < 0x80) return (v - 'A') < 26;
    return unicode::uppercase::lookup(c);
}

// White_Space.
inline bool is_whitespace(char32_t c) {
    const u32 v = static_cast<u32>(c);
    if (v < 0x80) return v == ' ' || (v - '\t') < 5;  // TAB, LF, VT, FF, CR
    return unicode::white_space::lookup(c);
}

// General categories Nd, Nl and No.
inline bool is_numeric(char32_t c) {
    const u32 v = static_cast<u32>(c);
    if (v < 0x80) return (v - '0') < 10;
    return unicode::n::lookup(c);
}

// General category Cc.
constexpr bool is_control(char32_t c) { return unicode::cc::lookup(c); }

// Alphabetic or numeric.
inline bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

}  // namespace quon::chars
