#include "base/str/validation.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"
#include "base/option/option_debug.hpp"
#include "base/simd/level.hpp"
#include "base/str/utf8_blocks.hpp"

namespace quon::text {

// clang-format off
const u8 UTF8_CHAR_WIDTH[256] = {
    // 00..7F: ASCII
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    // 80..BF: continuation bytes
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // C0, C1: overlong; C2..DF: two bytes
    0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    // E0..EF: three bytes; F0..F4: four bytes; F5..FF: beyond U+10FFFF
    3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,  4, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

namespace {

constexpr u64 NONASCII_MASK = 0x8080808080808080ull;

u64 load_word(const u8* p) {
    u64 w;
    mem::copy(&w, p, sizeof w);
    return w;
}

bool is_continuation(u8 b) { return (b & 0xC0) == 0x80; }

}  // namespace

namespace {

// The exact walk, one character at a time from `i`, a character boundary
// with valid text before it. Finds the first error and how long the broken
// sequence is.
[[gnu::noinline]] Result<Unit, Utf8Error> walk(const u8* v, usize len, usize i) {
    while (i < len) {
        const u8 first = v[i];
        if (first < 0x80) {
            // ASCII. From an 8-aligned position, test 16 bytes per step with
            // two word loads and one mask; then finish the run byte by byte,
            // never past the end.
            if ((reinterpret_cast<usize>(v + i) & 7) == 0) {
                while (len - i >= 16 && ((load_word(v + i) | load_word(v + i + 8)) & NONASCII_MASK) == 0) i += 16;
                while (i < len && v[i] < 0x80) ++i;
            } else {
                ++i;
            }
            continue;
        }
        const usize start = i;
        // The byte at `at`, or the end-of-input error.
#define QUON_NEXT_BYTE(at)                                       \
    do {                                                         \
        if ((at) >= len) return Err(Utf8Error(start, None));     \
    } while (0)
        switch (UTF8_CHAR_WIDTH[first]) {
            case 2:
                QUON_NEXT_BYTE(i + 1);
                if (!is_continuation(v[i + 1])) return Err(Utf8Error(start, Some(u8{1})));
                i += 2;
                break;
            case 3: {
                QUON_NEXT_BYTE(i + 1);
                const u8 second = v[i + 1];
                const bool ok = first == 0xE0   ? (second >= 0xA0 && second <= 0xBF)
                                : first == 0xED ? (second >= 0x80 && second <= 0x9F)
                                                : is_continuation(second);
                if (!ok) return Err(Utf8Error(start, Some(u8{1})));
                QUON_NEXT_BYTE(i + 2);
                if (!is_continuation(v[i + 2])) return Err(Utf8Error(start, Some(u8{2})));
                i += 3;
                break;
            }
            case 4: {
                QUON_NEXT_BYTE(i + 1);
                const u8 second = v[i + 1];
                const bool ok = first == 0xF0   ? (second >= 0x90 && second <= 0xBF)
                                : first == 0xF4 ? (second >= 0x80 && second <= 0x8F)
                                                : is_continuation(second);
                if (!ok) return Err(Utf8Error(start, Some(u8{1})));
                QUON_NEXT_BYTE(i + 2);
                if (!is_continuation(v[i + 2])) return Err(Utf8Error(start, Some(u8{2})));
                QUON_NEXT_BYTE(i + 3);
                if (!is_continuation(v[i + 3])) return Err(Utf8Error(start, Some(u8{3})));
                i += 4;
                break;
            }
            default:
                return Err(Utf8Error(start, Some(u8{1})));
        }
#undef QUON_NEXT_BYTE
    }
    return Ok();
}

[[gnu::noinline]] Result<Unit, Utf8Error> validate_long(const u8* v, usize len) {
    const usize valid = len >= 64 && simd::use_avx2() ? detail::utf8_valid_prefix_avx2(v, len)
                                                      : detail::utf8_valid_prefix(v, len);
    if (valid == len) return Ok();
    return walk(v, len, valid);
}

}  // namespace

// The block validator decides most inputs at several bytes per cycle; the
// walk runs only from the last character boundary before an error. Short
// inputs take one padded block and no call.
Result<Unit, Utf8Error> run_utf8_validation(const u8* v, usize len) {
    if (len <= 16) {
        if (detail::utf8_short_is_valid(v, len)) return Ok();
        return walk(v, len, 0);
    }
    return validate_long(v, len);
}

}  // namespace quon::text

namespace quon::fmt {

Result Impl<text::Utf8Error, Display>::fmt(const text::Utf8Error& e, Formatter& f) {
    if (e.error_len().is_some()) {
        const u8 n = e.error_len().value();
        return f.write_fmt(format_args<"invalid utf-8 sequence of {} bytes from index {}">(n, e.valid_up_to()));
    }
    return f.write_fmt(format_args<"incomplete utf-8 byte sequence from index {}">(e.valid_up_to()));
}

Result Impl<text::Utf8Error, Debug>::fmt(const text::Utf8Error& e, Formatter& f) {
    const usize valid_up_to = e.valid_up_to();
    const Option<u8> error_len = e.error_len();
    return f.debug_struct("Utf8Error").field("valid_up_to", valid_up_to).field("error_len", error_len).finish();
}

}  // namespace quon::fmt
