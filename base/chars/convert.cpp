/*
 * Converts between digit values and characters, reads a text of exactly one character, and prints
 * the errors of these conversions. A digit outside the radix gives None, while a radix above 36
 * panics before any digit is looked at. Parsing takes the width of the first character from its
 * lead byte and compares it with the whole length before it decodes. The Display forms take their
 * wording from the description functions.
 */
#include "base/chars/convert.hpp"

#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"
#include "base/panicking/entry.hpp"

namespace quon::chars {

str description(const CharTryFromError&) { return "converted integer out of range for `char`"; }

str description(const ParseCharError& e) {
    switch (e.kind()) {
        case CharErrorKind::EmptyString:
            return "cannot parse char from empty string";
        case CharErrorKind::TooManyChars:
            return "too many characters in string";
    }
    return "";  // not a kind: only a forged value gets here
}

Option<char32_t> from_digit(u32 num, u32 radix) {
    if (radix > 36) [[unlikely]]
        panicking::panic("from_digit: radix is too high (maximum 36)");
    if (num >= radix) return None;
    // num is at most 35 here, so the letters end at 'z': 35 gives 'a' + 25.
    return Some(static_cast<char32_t>(num < 10 ? '0' + num : 'a' + num - 10));
}

Option<u32> to_digit(char32_t c, u32 radix) {
    if (radix > 36) [[unlikely]]
        panicking::panic("to_digit: radix is too high (maximum 36)");
    const u32 code = static_cast<u32>(c);
    u32 digit = code - '0';  // wraps around below '0'
    // Up to radix 10 the subtraction alone decides, since a wrapped value fails the check against
    // radix below.
    if (radix > 10 && digit >= 10) {
        // Setting bit 5 maps 'A'-'Z' onto 'a'-'z'; every other code stays
        // outside 'a'-'z' (below it, it wraps around to a large value).
        digit = (code | 0x20) - 'a';
        // A code that is not a letter must not get the + 10: '@' becomes 0x60, wraps to the
        // largest u32 after the subtraction, and adding 10 would turn it into the digit 9.
        digit = digit < 26 ? digit + 10 : ~u32{0};
    }
    if (digit >= radix) return None;
    return Some(digit);
}

Result<char32_t, ParseCharError> from_str(str text) {
    if (text.is_empty()) return Err(ParseCharError(CharErrorKind::EmptyString));
    // The text is well-formed UTF-8: the first byte gives the length of the
    // first character.
    const u8* b = text.bytes();
    const u8 lead = b[0];
    const usize width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // This check also keeps the reads of b[1] to b[3] below inside the text.
    if (text.len() != width) return Err(ParseCharError(CharErrorKind::TooManyChars));
    u32 code;
    switch (width) {
        case 1:
            code = lead;
            break;
        case 2:
            // The lead byte gives the high bits and each later byte six more: 0xC3 0xA9 is 3 << 6
            // | 0x29, which is U+00E9.
            code = (u32{lead} & 0x1F) << 6 | (u32{b[1]} & 0x3F);
            break;
        case 3:
            code = (u32{lead} & 0x0F) << 12 | (u32{b[1]} & 0x3F) << 6 | (u32{b[2]} & 0x3F);
            break;
        default:
            code = (u32{lead} & 0x07) << 18 | (u32{b[1]} & 0x3F) << 12 | (u32{b[2]} & 0x3F) << 6 | (u32{b[3]} & 0x3F);
            break;
    }
    return Ok(static_cast<char32_t>(code));
}

}  // namespace quon::chars

namespace quon::fmt {

Result Impl<chars::CharTryFromError, Display>::fmt(const chars::CharTryFromError& e, Formatter& f) {
    return f.pad(chars::description(e));
}

Result Impl<chars::CharTryFromError, Debug>::fmt(const chars::CharTryFromError&, Formatter& f) {
    return f.debug_tuple("CharTryFromError").field(Unit{}).finish();
}

Result Impl<chars::CharErrorKind, Debug>::fmt(const chars::CharErrorKind& kind, Formatter& f) {
    switch (kind) {
        case chars::CharErrorKind::EmptyString:
            return f.write_str("EmptyString");
        case chars::CharErrorKind::TooManyChars:
            return f.write_str("TooManyChars");
    }
    return f.write_str("");  // not a kind: only a forged value gets here
}

Result Impl<chars::ParseCharError, Display>::fmt(const chars::ParseCharError& e, Formatter& f) {
    return f.pad(chars::description(e));
}

Result Impl<chars::ParseCharError, Debug>::fmt(const chars::ParseCharError& e, Formatter& f) {
    const chars::CharErrorKind kind = e.kind();
    return f.debug_struct("ParseCharError").field("kind", kind).finish();
}

}  // namespace quon::fmt
