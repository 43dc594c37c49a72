// The compile-time half of formatting for C++ callers: parses a format
// template during compilation into the tables an `Arguments` value points at.
//
// Syntax of a placeholder:  '{' [position] [':' spec] '}'
//   spec     := [[fill] align] [sign] ['#'] ['0'] [width] ['.' precision] [form]
//   align    := '<' | '^' | '>'          sign := '+' | '-'
//   width    := count                    precision := count | '*'
//   count    := integer | integer '$'    (a literal, or the argument at that position)
//   form     := '' | '?' | 'x?' | 'X?' | 'x' | 'X' | 'o' | 'b' | 'e' | 'E' | 'p'
// '{{' and '}}' stand for literal braces. A placeholder without a position
// takes the next argument in order; '.*' first takes the precision from the
// next argument, then the value from the one after.
//
// A malformed template fails to compile: the parser calls one of the
// non-constexpr functions below, whose name says what is wrong.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/arguments.hpp"

namespace quon::fmt {

// A string literal usable as a template argument.
template <usize N>
struct FixedString {
    char chars[N];
    consteval FixedString(const char (&s)[N]) {
        for (usize i = 0; i < N; ++i) chars[i] = s[i];
    }
    static constexpr usize size = N - 1;
};

namespace tmpl {

// Compile errors (never defined; reaching one in constant evaluation is the error).
void invalid_template_unmatched_open_brace();
void invalid_template_unmatched_close_brace();
void invalid_template_expected_closing_brace();
void invalid_template_bad_form();
void invalid_template_number_too_large();
void invalid_template_bad_utf8_fill();

// Which formatting function a slot uses; `Count` marks a width or precision.
enum class Iface : u8 { Display, Debug, LowerHex, UpperHex, Octal, Binary, LowerExp, UpperExp, Pointer, Count };

struct Placeholder {
    usize position;  // index of the value in the argument pack
    Iface iface;
    char32_t fill;
    AlignSpec align;
    u32 flags;
    CountSpec::Tag width_tag;
    usize width;  // the literal, or the pack index of the count
    CountSpec::Tag precision_tag;
    usize precision;
    usize piece_start;  // the literal text before this placeholder
    usize piece_len;

    constexpr bool is_default() const {
        return fill == U' ' && align == AlignSpec::Unknown && flags == 0 && width_tag == CountSpec::Tag::Unset &&
               precision_tag == CountSpec::Tag::Unset;
    }
};

// The parse of a template of N - 1 bytes. N bounds the text and the number of
// placeholders (each takes at least two bytes).
template <usize N>
struct Parsed {
    char text[N] = {};  // literal text with the brace escapes resolved
    usize text_len = 0;
    Placeholder placeholders[N] = {};
    usize placeholder_count = 0;
    usize tail_start = 0;  // the literal text after the last placeholder
    usize tail_len = 0;
    usize implicit_count = 0;  // arguments taken in order
    usize max_position_plus_one = 0;
};

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

template <usize N>
constexpr usize parse_integer(const char* s, usize& i) {
    usize v = 0;
    while (i < N - 1 && is_digit(s[i])) {
        if (v > (~usize{0} - 9) / 10) invalid_template_number_too_large();
        v = v * 10 + static_cast<usize>(s[i] - '0');
        ++i;
    }
    return v;
}

// Decodes one UTF-8 character at s[i] (the fill may be any character).
template <usize N>
constexpr char32_t decode_char(const char* s, usize i, usize& len) {
    const u8 b0 = static_cast<u8>(s[i]);
    if (b0 < 0x80) {
        len = 1;
        return b0;
    }
    usize n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > N - 1) invalid_template_bad_utf8_fill();
    u32 v = b0 & (0x7F >> n);
    for (usize k = 1; k < n; ++k) v = (v << 6) | (static_cast<u8>(s[i + k]) & 0x3F);
    len = n;
    return static_cast<char32_t>(v);
}

constexpr AlignSpec align_of(char c) {
    return c == '<' ? AlignSpec::Left : c == '^' ? AlignSpec::Center : c == '>' ? AlignSpec::Right : AlignSpec::Unknown;
}

template <usize N>
constexpr void note_position(Parsed<N>& p, usize position) {
    if (position + 1 > p.max_position_plus_one) p.max_position_plus_one = position + 1;
}

// Parses the format spec after ':' up to (not including) the closing brace.
template <usize N>
constexpr void parse_spec(const char* s, usize& i, Placeholder& ph, Parsed<N>& p, bool& precision_star) {
    const usize end = N - 1;
    // [[fill] align]
    if (i < end) {
        usize len = 1;
        char32_t c = decode_char<N>(s, i, len);
        if (i + len < end && align_of(s[i + len]) != AlignSpec::Unknown) {
            ph.fill = c;
            ph.align = align_of(s[i + len]);
            i += len + 1;
        } else if (align_of(s[i]) != AlignSpec::Unknown) {
            ph.align = align_of(s[i]);
            ++i;
        }
    }
    if (i < end && s[i] == '+') {
        ph.flags |= 1u << SignPlus;
        ++i;
    } else if (i < end && s[i] == '-') {
        ph.flags |= 1u << SignMinus;
        ++i;
    }
    if (i < end && s[i] == '#') {
        ph.flags |= 1u << Alternate;
        ++i;
    }
    if (i < end && s[i] == '0' && !(i + 1 < end && s[i + 1] == '$')) {
        ph.flags |= 1u << SignAwareZeroPad;
        ++i;
    }
    if (i < end && is_digit(s[i])) {
        usize v = parse_integer<N>(s, i);
        if (i < end && s[i] == '$') {
            ++i;
            ph.width_tag = CountSpec::Tag::FromArgument;
            note_position(p, v);
        } else {
            ph.width_tag = CountSpec::Tag::Literal;
        }
        ph.width = v;
    }
    if (i < end && s[i] == '.') {
        ++i;
        if (i < end && s[i] == '*') {
            ++i;
            precision_star = true;
        } else if (i < end && is_digit(s[i])) {
            usize v = parse_integer<N>(s, i);
            if (i < end && s[i] == '$') {
                ++i;
                ph.precision_tag = CountSpec::Tag::FromArgument;
                note_position(p, v);
            } else {
                ph.precision_tag = CountSpec::Tag::Literal;
            }
            ph.precision = v;
        } else {
            invalid_template_bad_form();
        }
    }
    // form
    if (i < end && s[i] != '}') {
        const char c = s[i];
        const bool debug_hex = (c == 'x' || c == 'X') && i + 1 < end && s[i + 1] == '?';
        if (debug_hex) {
            ph.iface = Iface::Debug;
            ph.flags |= 1u << (c == 'x' ? DebugLowerHex : DebugUpperHex);
            i += 2;
        } else {
            switch (c) {
                case '?': ph.iface = Iface::Debug; break;
                case 'x': ph.iface = Iface::LowerHex; break;
                case 'X': ph.iface = Iface::UpperHex; break;
                case 'o': ph.iface = Iface::Octal; break;
                case 'b': ph.iface = Iface::Binary; break;
                case 'e': ph.iface = Iface::LowerExp; break;
                case 'E': ph.iface = Iface::UpperExp; break;
                case 'p': ph.iface = Iface::Pointer; break;
                default: invalid_template_bad_form();
            }
            ++i;
        }
    }
}

template <FixedString S>
constexpr Parsed<sizeof(S.chars)> parse() {
    constexpr usize N = sizeof(S.chars);
    const char* s = S.chars;
    Parsed<N> p;
    usize piece_start = 0;
    usize i = 0;
    while (i < N - 1) {
        const char c = s[i];
        if (c == '}') {
            if (i + 1 < N - 1 && s[i + 1] == '}') {
                p.text[p.text_len++] = '}';
                i += 2;
                continue;
            }
            invalid_template_unmatched_close_brace();
        }
        if (c != '{') {
            p.text[p.text_len++] = c;
            ++i;
            continue;
        }
        if (i + 1 < N - 1 && s[i + 1] == '{') {
            p.text[p.text_len++] = '{';
            i += 2;
            continue;
        }
        // A placeholder.
        ++i;
        Placeholder ph{};
        ph.iface = Iface::Display;
        ph.fill = U' ';
        ph.align = AlignSpec::Unknown;
        ph.width_tag = CountSpec::Tag::Unset;
        ph.precision_tag = CountSpec::Tag::Unset;
        ph.piece_start = piece_start;
        ph.piece_len = p.text_len - piece_start;
        bool explicit_position = false;
        if (i < N - 1 && is_digit(s[i])) {
            ph.position = parse_integer<N>(s, i);
            explicit_position = true;
        }
        bool precision_star = false;
        if (i < N - 1 && s[i] == ':') {
            ++i;
            parse_spec<N>(s, i, ph, p, precision_star);
        }
        if (i >= N - 1) invalid_template_unmatched_open_brace();
        if (s[i] != '}') invalid_template_expected_closing_brace();
        ++i;
        if (precision_star) {
            ph.precision_tag = CountSpec::Tag::FromArgument;
            ph.precision = p.implicit_count++;
            note_position(p, ph.precision);
        }
        if (!explicit_position) ph.position = p.implicit_count++;
        note_position(p, ph.position);
        p.placeholders[p.placeholder_count++] = ph;
        piece_start = p.text_len;
    }
    p.tail_start = piece_start;
    p.tail_len = p.text_len - piece_start;
    return p;
}

// One entry of the argument list: a value position and how it is formatted.
struct Slot {
    usize position;
    Iface iface;
};

template <class T, usize K>
struct Array {
    T items[K > 0 ? K : 1];
};

// The compiled template: exact-size tables with static storage.
template <FixedString S>
struct Compiled {
    static constexpr auto parsed = parse<S>();
    static constexpr usize placeholder_count = parsed.placeholder_count;

    static constexpr bool has_tail = parsed.tail_len > 0;
    static constexpr usize piece_count = placeholder_count + (has_tail ? 1 : 0);

    static constexpr Array<char, parsed.text_len> text = [] {
        Array<char, parsed.text_len> t{};
        for (usize k = 0; k < parsed.text_len; ++k) t.items[k] = parsed.text[k];
        return t;
    }();

    static constexpr Array<str, piece_count> pieces = [] {
        Array<str, piece_count> out{};
        for (usize k = 0; k < placeholder_count; ++k) {
            const Placeholder& ph = parsed.placeholders[k];
            out.items[k] = str::from_utf8_unchecked(text.items + ph.piece_start, ph.piece_len);
        }
        if constexpr (has_tail) out.items[placeholder_count] = str::from_utf8_unchecked(text.items + parsed.tail_start, parsed.tail_len);
        return out;
    }();

    // The slot list: each distinct (position, interface) pair once, in order
    // of first use; counts are slots of interface `Count`.
    struct SlotTable {
        Slot slots[2 * sizeof(S.chars) + 1] = {};
        usize count = 0;
        constexpr usize find_or_add(usize position, Iface iface) {
            for (usize k = 0; k < count; ++k)
                if (slots[k].position == position && slots[k].iface == iface) return k;
            slots[count] = Slot{position, iface};
            return count++;
        }
    };
    static constexpr SlotTable slot_table = [] {
        SlotTable t;
        for (usize k = 0; k < placeholder_count; ++k) {
            const Placeholder& ph = parsed.placeholders[k];
            t.find_or_add(ph.position, ph.iface);
            if (ph.width_tag == CountSpec::Tag::FromArgument) t.find_or_add(ph.width, Iface::Count);
            if (ph.precision_tag == CountSpec::Tag::FromArgument) t.find_or_add(ph.precision, Iface::Count);
        }
        return t;
    }();
    static constexpr usize slot_count = slot_table.count;

    // The form without specs applies when every placeholder is default and
    // takes the arguments in order, each once.
    static constexpr bool needs_specs = [] {
        if (slot_count != placeholder_count) return true;
        for (usize k = 0; k < placeholder_count; ++k) {
            const Placeholder& ph = parsed.placeholders[k];
            if (!ph.is_default() || ph.position != k || slot_table.slots[k].position != k) return true;
        }
        return false;
    }();

    static constexpr Array<ArgumentSpec, placeholder_count> specs = [] {
        Array<ArgumentSpec, placeholder_count> out{};
        SlotTable t = slot_table;
        for (usize k = 0; k < placeholder_count; ++k) {
            const Placeholder& ph = parsed.placeholders[k];
            ArgumentSpec& a = out.items[k];
            a.position = t.find_or_add(ph.position, ph.iface);
            a.fill = ph.fill;
            a.align = ph.align;
            a.flags = ph.flags;
            a.width = ph.width_tag == CountSpec::Tag::Literal        ? CountSpec::literal(ph.width)
                      : ph.width_tag == CountSpec::Tag::FromArgument ? CountSpec::from_argument(t.find_or_add(ph.width, Iface::Count))
                                                                     : CountSpec::unset();
            a.precision = ph.precision_tag == CountSpec::Tag::Literal ? CountSpec::literal(ph.precision)
                          : ph.precision_tag == CountSpec::Tag::FromArgument
                              ? CountSpec::from_argument(t.find_or_add(ph.precision, Iface::Count))
                              : CountSpec::unset();
        }
        return out;
    }();

    // Number of count slots before slot j (their index in the count storage).
    static constexpr usize count_index(usize j) {
        usize n = 0;
        for (usize k = 0; k < j; ++k) n += slot_table.slots[k].iface == Iface::Count;
        return n;
    }
    static constexpr usize count_slots = count_index(slot_count);

    // Whether pack position `position` is used by any slot.
    static constexpr bool uses(usize position) {
        for (usize k = 0; k < slot_count; ++k)
            if (slot_table.slots[k].position == position) return true;
        return false;
    }
};

}  // namespace tmpl
}  // namespace quon::fmt
