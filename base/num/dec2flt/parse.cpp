/*
 * Splits a number's text into sign, integral digits, fractional digits and exponent, checking the
 * syntax but leaving the mantissa digits unconverted. extract_sign has to run first, since
 * parse_decimal rejects a leading sign. Only a Valid result carries a decimal; the shortcut kinds
 * report an exponent too long to compute.
 */
#include "base/num/dec2flt/parse.hpp"

#include "base/panicking/entry.hpp"

namespace quon::num::dec2flt {

// Removes one sign at most: "+-1" leaves "-1", which parse_decimal then rejects. Empty text
// panics.
SignAndRest extract_sign(str text) {
    if (text.is_empty()) [[unlikely]]
        panicking::panic_bounds_check(0, 0);
    const char first = text.data()[0];
    if (first == '+') return {Sign::Positive, text.slice_unchecked(1, text.len())};
    if (first == '-') return {Sign::Negative, text.slice_unchecked(1, text.len())};
    return {Sign::Positive, text};
}

namespace {

// The cast wraps characters below '0' to large values, so one comparison checks both ends of the
// range.
constexpr bool is_digit(u8 c) { return static_cast<u8>(c - '0') < 10; }

// The end of the run of digits starting at `p`.
const u8* eat_digits(const u8* p, const u8* end) {
    while (p < end && is_digit(*p)) ++p;
    return p;
}

constexpr ParseResult invalid() { return {ParseResult::Kind::Invalid, {}}; }

// The exponent after "e"/"E" in [p, end), with the mantissa already split.
ParseResult parse_exp(Slice<const u8> integral, Slice<const u8> fractional, const u8* p, const u8* end) {
    if (p == end) return invalid();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (p == end) return invalid();
    // The whole exponent is checked before its length is judged, so a long one with a stray
    // character is invalid and takes no shortcut.
    for (const u8* q = p; q < end; ++q)
        if (!is_digit(*q)) return invalid();
    while (p < end && *p == '0') ++p;
    // Leading zeros are already skipped, so they don't count towards the limit; an exponent of
    // zeros alone gives n = 0 and value 0.
    const usize n = static_cast<usize>(end - p);
    if (n >= 18) {
        // Beyond any decimal exponent a float can express, whatever the digits.
        return {negative ? ParseResult::Kind::ShortcutToZero : ParseResult::Kind::ShortcutToInf, {}};
    }
    // At most 17 digits remain, which an i64 holds without overflow, negated or not.
    i64 value = 0;
    // Four digits at a time, then one at a time.
    while (end - p >= 4) {
        // For "12345" this yields 1234, and the loop below appends the 5.
        value = value * 10000 + (p[0] - '0') * 1000 + (p[1] - '0') * 100 + (p[2] - '0') * 10 + (p[3] - '0');
        p += 4;
    }
    for (; p < end; ++p) value = value * 10 + (*p - '0');
    return {ParseResult::Kind::Valid, {integral, fractional, negative ? -value : value}};
}

}  // namespace

ParseResult parse_decimal(str text) {
    const u8* s = text.bytes();
    const u8* end = s + text.len();
    if (s == end) return invalid();

    const u8* int_end = eat_digits(s, end);
    const Slice<const u8> integral(s, static_cast<usize>(int_end - s));
    if (int_end == end) return {ParseResult::Kind::Valid, {integral, Slice<const u8>(), 0}};

    const u8 next = *int_end;
    if (next == 'e' || next == 'E') {
        if (integral.is_empty()) return invalid();
        return parse_exp(integral, Slice<const u8>(), int_end + 1, end);
    }
    if (next == '.') {
        const u8* frac_start = int_end + 1;
        const u8* frac_end = eat_digits(frac_start, end);
        const Slice<const u8> fractional(frac_start, static_cast<usize>(frac_end - frac_start));
        // Either side of the point may be empty, as in "5." or ".5", but not both.
        if (integral.is_empty() && fractional.is_empty()) return invalid();
        if (frac_end == end) return {ParseResult::Kind::Valid, {integral, fractional, 0}};
        if (*frac_end == 'e' || *frac_end == 'E') return parse_exp(integral, fractional, frac_end + 1, end);
        return invalid();
    }
    return invalid();
}

}  // namespace quon::num::dec2flt
