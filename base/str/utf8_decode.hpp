// Decoding of the characters of well-formed UTF-8, forwards and backwards.
// Internal helpers of the text code: no checks are made, the bytes are
// already known to be valid.
#pragma once

#include "base/chars/utf8.hpp"
#include "base/core/types.hpp"

namespace quon::text::detail {

constexpr bool is_continuation_byte(u8 b) { return (b & 0xC0) == 0x80; }

// The character starting at `p`; advances `p` past it.
inline char32_t next_code_point(const u8*& p) {
    usize width;
    const char32_t c = chars::decode_utf8_unchecked(p, &width);
    p += width;
    return c;
}

// The character ending just before `end`; moves `end` back to its first byte.
inline char32_t next_code_point_reverse(const u8*& end) {
    usize width;
    const char32_t c = chars::decode_last_utf8_unchecked(end, &width);
    end -= width;
    return c;
}

}  // namespace quon::text::detail
