// UTF-8 encoding and decoding of single characters.
//
// A scalar value c takes 1 byte below U+0080, 2 below U+0800, 3 below
// U+10000 and 4 otherwise; the first byte carries the length in its top bits
// (0xxxxxxx, 110xxxxx, 1110xxxx, 11110xxx) and every continuation byte six
// payload bits (10xxxxxx).
#pragma once

#include "base/core/types.hpp"
#include "base/str/str.hpp"

namespace quon::chars {

// Bytes of the UTF-8 form of `c`.
constexpr usize len_utf8(char32_t c) {
    const u32 v = static_cast<u32>(c);
    return v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 form of `c` to `dst`, which has room for len_utf8(c)
// bytes; returns that length.
constexpr usize encode_utf8_raw(char32_t c, u8* dst) {
    const u32 v = static_cast<u32>(c);
    if (v < 0x80) {
        dst[0] = static_cast<u8>(v);
        return 1;
    }
    if (v < 0x800) {
        dst[0] = static_cast<u8>(0xC0 | (v >> 6));
        dst[1] = static_cast<u8>(0x80 | (v & 0x3F));
        return 2;
    }
    if (v < 0x10000) {
        dst[0] = static_cast<u8>(0xE0 | (v >> 12));
        dst[1] = static_cast<u8>(0x80 | ((v >> 6) & 0x3F));
        dst[2] = static_cast<u8>(0x80 | (v & 0x3F));
        return 3;
    }
    dst[0] = static_cast<u8>(0xF0 | (v >> 18));
    dst[1] = static_cast<u8>(0x80 | ((v >> 12) & 0x3F));
    dst[2] = static_cast<u8>(0x80 | ((v >> 6) & 0x3F));
    dst[3] = static_cast<u8>(0x80 | (v & 0x3F));
    return 4;
}

// The UTF-8 form of one character, held by value.
struct EncodedUtf8 {
    u8 bytes[4];
    u8 len;
    str as_str() const { return str::from_utf8_unchecked(bytes, len); }
};

constexpr EncodedUtf8 encode_utf8(char32_t c) {
    EncodedUtf8 e{{0, 0, 0, 0}, 0};
    e.len = static_cast<u8>(encode_utf8_raw(c, e.bytes));
    return e;
}

// Decodes the character that starts at `p` in well-formed UTF-8 and stores
// its byte length in `*width`. No checks: the text is already valid.
constexpr char32_t decode_utf8_unchecked(const u8* p, usize* width) {
    const u32 b = p[0];
    if (b < 0x80) {
        *width = 1;
        return static_cast<char32_t>(b);
    }
    if (b < 0xE0) {
        *width = 2;
        return static_cast<char32_t>(((b & 0x1F) << 6) | (p[1] & 0x3F));
    }
    if (b < 0xF0) {
        *width = 3;
        return static_cast<char32_t>(((b & 0x1F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3F));
    }
    *width = 4;
    return static_cast<char32_t>(((b & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
                                 (p[3] & 0x3F));
}

// Decodes the character that ends just before `end` in well-formed UTF-8
// (stepping back over continuation bytes) and stores its byte length.
constexpr char32_t decode_last_utf8_unchecked(const u8* end, usize* width) {
    usize n = 1;
    while ((end[-static_cast<isize>(n)] & 0xC0) == 0x80) ++n;
    return decode_utf8_unchecked(end - n, width);
}

// Whether byte index `i` of `s` is a character boundary: the start, the
// end, or a byte that is not a continuation byte. An index past the end is not.
constexpr bool is_char_boundary(str s, usize i) {
    if (i == 0 || i == s.len()) return true;
    if (i > s.len()) return false;
    return (static_cast<u8>(s.data()[i]) & 0xC0) != 0x80;
}

}  // namespace quon::chars
