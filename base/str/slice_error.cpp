/*
 * Turns a rejected slice range into a panic message. The causes are tested in order, out of
 * bounds, reversed, then inside a character, and each test relies on the earlier ones having
 * panicked.
 */
#include "base/str/slice_error.hpp"

#include "base/chars/escape.hpp"
#include "base/chars/utf8.hpp"
#include "base/fmt/fmt.hpp"
#include "base/panicking/entry.hpp"

namespace quon::text {

namespace {

// Longest text shown in a slicing panic.
constexpr usize MAX_DISPLAY_LENGTH = 256;

}  // namespace

void slice_error_fail(str s, usize begin, usize end, Location loc) {
    const usize len = s.len();
    str shown = s;
    str ellipsis = "";
    if (len > MAX_DISPLAY_LENGTH) {
        // Backing up keeps the shown text valid UTF-8: a three-byte character starting at 255
        // moves the cut to 255.
        usize cut = MAX_DISPLAY_LENGTH;
        while (!chars::is_char_boundary(s, cut)) --cut;
        shown = s.slice_unchecked(0, cut);
        ellipsis = "[...]";
    }

    if (begin > len || end > len) {
        // With length 5, the range 7..9 reports 7.
        const usize oob_index = begin > len ? begin : end;
        panicking::panic_fmt(fmt::format_args<"byte index {} is out of bounds of `{}`{}">(oob_index, shown, ellipsis),
                             loc);
    }
    if (begin > end) {
        panicking::panic_fmt(
            fmt::format_args<"begin <= end ({} <= {}) when slicing `{}`{}">(begin, end, shown, ellipsis), loc);
    }

    // The range must be invalid: if begin is on a boundary, end is not.
    const usize index = chars::is_char_boundary(s, begin) ? end : begin;
    // For a two-byte character at 1..3, index 2 steps back to 1.
    usize char_start = index;
    while (!chars::is_char_boundary(s, char_start)) --char_start;
    usize width = 0;
    const char32_t c = chars::decode_utf8_unchecked(s.bytes() + char_start, &width);
    const usize char_end = char_start + width;
    panicking::panic_fmt(
        fmt::format_args<"byte index {} is not a char boundary; it is inside {:?} (bytes {}..{}) of `{}`{}">(
            index, c, char_start, char_end, shown, ellipsis),
        loc);
}

void str_index_overflow_fail(Location loc) { panicking::panic("attempted to index str up to maximum usize", loc); }

}  // namespace quon::text
