// Decoding of the characters of well-formed UTF-8, forwards and backwards.
// Internal helpers of the text code: no checks are made, the bytes are
// already known to be valid.
#pragma once

#include "base/core/types.hpp"

namespace quon::text::detail {

constexpr bool is_continuation_byte(u8 b) { return (b & 0xC0) == 0x80; }

// The character starting at `p`; advances `p` past it.
inline char32_t next_code_point(const u8*& p) {
    const u32 b = *p++;
    if (b < 0x80) return static_cast<char32_t>(b);
    const u32 b1 = *p++ & 0x3F;
    if (b < 0xE0) return static_cast<char32_t>(((b & 0x1F) << 6) | b1);
    const u32 b2 = *p++ & 0x3F;
    if (b < 0xF0) return static_cast<char32_t>(((b & 0x1F) << 12) | (b1 << 6) | b2);
    const u32 b3 = *p++ & 0x3F;
    return static_cast<char32_t>(((b & 0x07) << 18) | (b1 << 12) | (b2 << 6) | b3);
}

// The character ending just before `end`; moves `end` back to its first byte.
inline char32_t next_code_point_reverse(const u8*& end) {
    const u8* p = end - 1;
    while (is_continuation_byte(*p)) --p;
    end = p;
    const u8* q = p;
    return next_code_point(q);
}

}  // namespace quon::text::detail
