// The compile-time half of formatting for C++ callers: parses a format
// template during compilation into one read-only program (program.hpp).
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
// The parse never fails the compilation itself: it records the first fault
// (what, which placeholder, which column) and the front end reports it
// (template_errors.hpp).
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/arguments.hpp"
#include "base/fmt/program.hpp"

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

// Which formatting function a slot uses; `Count` marks a width or precision.
enum class Iface : u8 { Display, Debug, LowerHex, UpperHex, Octal, Binary, LowerExp, UpperExp, Pointer, Count };

// What is wrong with a template, or with the arguments given for it.
enum class Fault : u8 {
    None,
    // Found by the parse.
    UnclosedBrace,
    UnmatchedCloseBrace,
    ExpectedCloseBrace,
    UnknownForm,
    MissingPrecision,
    NumberTooLarge,
    BadFill,
    // Found against the argument types.
    MissingArgument,
    UnusedArgument,
    CountNotInteger,
    NoFormattingFunction,
};

inline constexpr usize NO_PLACEHOLDER = ~usize{0};

struct Diagnosis {
    Fault fault = Fault::None;
    usize placeholder = NO_PLACEHOLDER;  // index of the placeholder at fault
    usize column = 0;                    // of the offending byte, from 1
    char found = 0;                      // the offending character, if any
    usize argument = 0;                  // the argument at fault
    usize given = 0;                     // number of arguments given
    Iface iface = Iface::Display;        // the form asked of that argument
};

struct Placeholder {
    usize position;  // index of the value in the argument pack
    Iface iface;
    char32_t fill;
    AlignSpec align;
    u32 flags;
    CountSpec::Tag width_tag;
    usize width;  // the literal; for a count, its position, then its slot
    CountSpec::Tag precision_tag;
    usize precision;
    usize piece_len;  // the literal text before this placeholder
    usize column;     // of its '{', from 1
    usize slot;       // of its value in the argument list
    usize spec;       // index of its settings among the distinct ones

    constexpr bool is_default() const {
        return fill == U' ' && align == AlignSpec::Unknown && flags == 0 && width_tag == CountSpec::Tag::Unset &&
               precision_tag == CountSpec::Tag::Unset;
    }
    constexpr bool same_settings(const Placeholder& o) const {
        return fill == o.fill && align == o.align && flags == o.flags && width_tag == o.width_tag &&
               width == o.width && precision_tag == o.precision_tag && precision == o.precision;
    }
};

// One entry of the argument list: a value position and how it is formatted.
struct Slot {
    usize position;
    Iface iface;
    usize placeholder;  // the first placeholder using it
};

// What the compilation of a template finds out, besides its tables. Used
// in constant expressions only: never emitted into the program.
struct LayoutCore {
    Diagnosis diagnosis;
    usize text_len = 0;  // literal text with the brace escapes resolved
    usize placeholder_count = 0;
    usize tail_len = 0;        // the literal text after the last placeholder
    usize implicit_count = 0;  // arguments taken in order
    usize slot_count = 0;
    usize count_slots = 0;  // slots of interface `Count`
    usize spec_count = 0;   // distinct settings
    // The form without specs applies when every placeholder is default and
    // takes the arguments in order, each once.
    bool needs_specs = false;
    // Slot k formats the argument at position k, for every argument: the
    // argument list is the argument pack, in order.
    bool in_order = false;
    bool wide = false;  // needs the wide program encoding
};

// The whole compilation of a template of N - 1 bytes. N bounds the text,
// the placeholders (each takes at least two bytes) and the slots (at most
// three per placeholder).
template <usize N>
struct Layout : LayoutCore {
    static constexpr usize MAX_PLACEHOLDERS = N / 2 + 1;
    char text[N] = {};
    Placeholder placeholders[MAX_PLACEHOLDERS] = {};
    Slot slots[3 * MAX_PLACEHOLDERS] = {};
};

// The tables a compilation writes, apart from its scalars.
struct Tables {
    char* text;
    Placeholder* placeholders;
    Slot* slots;
};

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr AlignSpec align_of(char c) {
    return c == '<' ? AlignSpec::Left : c == '^' ? AlignSpec::Center : c == '>' ? AlignSpec::Right : AlignSpec::Unknown;
}

// The parser over the template bytes s[0 .. n); records the first fault and
// stops there. One definition for every template, so that compiling a
// template instantiates nothing.
struct Parser {
    const char* s;
    usize n;
    usize i;
    LayoutCore& out;
    Tables t;

    constexpr bool fail(Fault fault, usize at, usize placeholder) {
        Diagnosis& d = out.diagnosis;
        d.fault = fault;
        d.column = at + 1;
        d.found = at < n ? s[at] : 0;
        d.placeholder = placeholder;
        return false;
    }

    constexpr bool integer(usize& v, usize placeholder) {
        const usize start = i;
        v = 0;
        while (i < n && is_digit(s[i])) {
            if (v > (~usize{0} - 9) / 10) return fail(Fault::NumberTooLarge, start, placeholder);
            v = v * 10 + static_cast<usize>(s[i] - '0');
            ++i;
        }
        return true;
    }

    // Decodes one UTF-8 character at s[i] (the fill may be any character).
    constexpr bool decode_char(char32_t& c, usize& len, usize placeholder) {
        const u8 b0 = static_cast<u8>(s[i]);
        if (b0 < 0x80) {
            len = 1;
            c = b0;
            return true;
        }
        const usize k = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
        if (k == 0 || i + k > n) return fail(Fault::BadFill, i, placeholder);
        u32 v = b0 & (0x7F >> k);
        for (usize j = 1; j < k; ++j) v = (v << 6) | (static_cast<u8>(s[i + j]) & 0x3F);
        len = k;
        c = static_cast<char32_t>(v);
        return true;
    }

    // The format settings after ':' up to (not including) the closing brace.
    constexpr bool spec(Placeholder& ph, usize index, bool& precision_star) {
        if (i < n) {
            usize len = 1;
            char32_t c = 0;
            if (!decode_char(c, len, index)) return false;
            if (i + len < n && align_of(s[i + len]) != AlignSpec::Unknown) {
                ph.fill = c;
                ph.align = align_of(s[i + len]);
                i += len + 1;
            } else if (align_of(s[i]) != AlignSpec::Unknown) {
                ph.align = align_of(s[i]);
                ++i;
            }
        }
        if (i < n && s[i] == '+') {
            ph.flags |= 1u << SignPlus;
            ++i;
        } else if (i < n && s[i] == '-') {
            ph.flags |= 1u << SignMinus;
            ++i;
        }
        if (i < n && s[i] == '#') {
            ph.flags |= 1u << Alternate;
            ++i;
        }
        if (i < n && s[i] == '0' && !(i + 1 < n && s[i + 1] == '$')) {
            ph.flags |= 1u << SignAwareZeroPad;
            ++i;
        }
        if (i < n && is_digit(s[i])) {
            usize v = 0;
            if (!integer(v, index)) return false;
            if (i < n && s[i] == '$') {
                ++i;
                ph.width_tag = CountSpec::Tag::FromArgument;
            } else {
                ph.width_tag = CountSpec::Tag::Literal;
            }
            ph.width = v;
        }
        if (i < n && s[i] == '.') {
            ++i;
            if (i < n && s[i] == '*') {
                ++i;
                precision_star = true;
            } else if (i < n && is_digit(s[i])) {
                usize v = 0;
                if (!integer(v, index)) return false;
                if (i < n && s[i] == '$') {
                    ++i;
                    ph.precision_tag = CountSpec::Tag::FromArgument;
                } else {
                    ph.precision_tag = CountSpec::Tag::Literal;
                }
                ph.precision = v;
            } else {
                return fail(Fault::MissingPrecision, i, index);
            }
        }
        if (i < n && s[i] != '}') {
            const char c = s[i];
            if ((c == 'x' || c == 'X') && i + 1 < n && s[i + 1] == '?') {
                ph.iface = Iface::Debug;
                ph.flags |= 1u << (c == 'x' ? DebugLowerHex : DebugUpperHex);
                i += 2;
                return true;
            }
            switch (c) {
                case '?': ph.iface = Iface::Debug; break;
                case 'x': ph.iface = Iface::LowerHex; break;
                case 'X': ph.iface = Iface::UpperHex; break;
                case 'o': ph.iface = Iface::Octal; break;
                case 'b': ph.iface = Iface::Binary; break;
                case 'e': ph.iface = Iface::LowerExp; break;
                case 'E': ph.iface = Iface::UpperExp; break;
                case 'p': ph.iface = Iface::Pointer; break;
                default: return fail(Fault::UnknownForm, i, index);
            }
            ++i;
        }
        return true;
    }

    constexpr bool placeholder(usize& piece_start) {
        const usize open = i;
        const usize index = out.placeholder_count;
        ++i;
        Placeholder ph{};
        ph.iface = Iface::Display;
        ph.fill = U' ';
        ph.align = AlignSpec::Unknown;
        ph.width_tag = CountSpec::Tag::Unset;
        ph.precision_tag = CountSpec::Tag::Unset;
        ph.piece_len = out.text_len - piece_start;
        ph.column = open + 1;
        bool explicit_position = false;
        if (i < n && is_digit(s[i])) {
            if (!integer(ph.position, index)) return false;
            explicit_position = true;
        }
        bool precision_star = false;
        if (i < n && s[i] == ':') {
            ++i;
            if (!spec(ph, index, precision_star)) return false;
        }
        if (i >= n) return fail(Fault::UnclosedBrace, open, index);
        if (s[i] != '}') return fail(Fault::ExpectedCloseBrace, i, index);
        ++i;
        if (precision_star) {
            ph.precision_tag = CountSpec::Tag::FromArgument;
            ph.precision = out.implicit_count++;
        }
        if (!explicit_position) ph.position = out.implicit_count++;
        t.placeholders[out.placeholder_count++] = ph;
        piece_start = out.text_len;
        return true;
    }

    constexpr bool run() {
        usize piece_start = 0;
        while (i < n) {
            const char c = s[i];
            if (c == '}') {
                if (i + 1 < n && s[i + 1] == '}') {
                    t.text[out.text_len++] = '}';
                    i += 2;
                    continue;
                }
                return fail(Fault::UnmatchedCloseBrace, i, NO_PLACEHOLDER);
            }
            if (c != '{') {
                t.text[out.text_len++] = c;
                ++i;
                continue;
            }
            if (i + 1 < n && s[i + 1] == '{') {
                t.text[out.text_len++] = '{';
                i += 2;
                continue;
            }
            if (!placeholder(piece_start)) return false;
        }
        out.tail_len = out.text_len - piece_start;
        return true;
    }
};

constexpr usize find_or_add(LayoutCore& l, Slot* slots, usize position, Iface iface, usize placeholder) {
    for (usize k = 0; k < l.slot_count; ++k)
        if (slots[k].position == position && slots[k].iface == iface) return k;
    slots[l.slot_count] = Slot{position, iface, placeholder};
    return l.slot_count++;
}

// Parses the template and lays out its argument list and settings. Slots
// are the distinct (position, interface) pairs in order of first use, the
// value's before its width's and its precision's; counts are slots of
// interface `Count`.
constexpr void compile_into(const char* s, usize n, LayoutCore& l, Tables t) {
    Parser parser{s, n, 0, l, t};
    if (!parser.run()) return;
    Placeholder* const placeholders = t.placeholders;
    Slot* const slots = t.slots;

    for (usize k = 0; k < l.placeholder_count; ++k) {
        Placeholder& ph = placeholders[k];
        ph.slot = find_or_add(l, slots, ph.position, ph.iface, k);
        if (ph.width_tag == CountSpec::Tag::FromArgument) ph.width = find_or_add(l, slots, ph.width, Iface::Count, k);
        if (ph.precision_tag == CountSpec::Tag::FromArgument)
            ph.precision = find_or_add(l, slots, ph.precision, Iface::Count, k);
    }
    for (usize j = 0; j < l.slot_count; ++j) l.count_slots += slots[j].iface == Iface::Count;

    l.needs_specs = l.slot_count != l.placeholder_count;
    for (usize k = 0; k < l.placeholder_count && !l.needs_specs; ++k) {
        const Placeholder& ph = placeholders[k];
        if (!ph.is_default() || ph.position != k || slots[k].position != k) l.needs_specs = true;
    }
    l.in_order = l.count_slots == 0;
    for (usize j = 0; j < l.slot_count && l.in_order; ++j) l.in_order = slots[j].position == j;

    if (l.needs_specs) {
        for (usize k = 0; k < l.placeholder_count; ++k) {
            Placeholder& ph = placeholders[k];
            ph.spec = l.spec_count;
            for (usize j = 0; j < k && ph.spec == l.spec_count; ++j)
                if (placeholders[j].same_settings(ph)) ph.spec = placeholders[j].spec;
            if (ph.spec == l.spec_count) ++l.spec_count;
        }
    }

    // The compact encoding holds the slots and specs in a byte, the offset
    // and the length of the text in 16 bits and the counts in 32.
    const usize compact_text_offset = sizeof(CompactHead) + sizeof(CompactStep) * l.placeholder_count + 3 +
                                      sizeof(CompactSpec) * l.spec_count;
    l.wide = l.slot_count > 0xFF || l.spec_count > 0xFF || compact_text_offset > 0xFFFF || l.text_len > 0xFFFF;
    for (usize k = 0; k < l.placeholder_count; ++k) {
        const Placeholder& ph = placeholders[k];
        if (ph.width > 0xFFFFFFFF || ph.precision > 0xFFFFFFFF) l.wide = true;
    }
}

template <usize N>
constexpr Layout<N> compile(const char (&s)[N]) {
    Layout<N> l;
    compile_into(s, N - 1, l, Tables{l.text, l.placeholders, l.slots});
    return l;
}

// Writes the program of a layout into its head and tables; a layout with a
// fault leaves an empty program.
template <class E>
constexpr void build_into(const LayoutCore& l, const Placeholder* placeholders, const char* literal,
                          typename E::Head& head, typename E::Step* steps, typename E::Spec* specs, char* text,
                          usize text_offset) {
    if (l.diagnosis.fault != Fault::None) return;
    head.flags = static_cast<u8>((l.needs_specs ? HasSpecs : 0) | (l.wide ? Wide : 0));
    head.step_count = static_cast<decltype(head.step_count)>(l.placeholder_count);
    head.slot_count = static_cast<decltype(head.slot_count)>(l.slot_count);
    head.text_offset = static_cast<decltype(head.text_offset)>(text_offset);
    head.literal_len = static_cast<decltype(head.literal_len)>(l.text_len);
    head.tail_len = static_cast<decltype(head.tail_len)>(l.tail_len);
    for (usize k = 0; k < l.placeholder_count; ++k) {
        const Placeholder& ph = placeholders[k];
        auto& st = steps[k];
        st.piece_len = static_cast<decltype(st.piece_len)>(ph.piece_len);
        if (!l.needs_specs) continue;
        st.slot = static_cast<decltype(st.slot)>(ph.slot);
        st.spec = static_cast<decltype(st.spec)>(ph.spec);
        auto& sp = specs[ph.spec];
        sp.fill = ph.fill;
        sp.align = static_cast<u8>(ph.align);
        sp.flags = static_cast<u8>(ph.flags);
        sp.width_tag = static_cast<u8>(ph.width_tag);
        sp.width = static_cast<decltype(sp.width)>(ph.width_tag == CountSpec::Tag::Unset ? 0 : ph.width);
        sp.precision_tag = static_cast<u8>(ph.precision_tag);
        sp.precision = static_cast<decltype(sp.precision)>(ph.precision_tag == CountSpec::Tag::Unset ? 0 : ph.precision);
    }
    for (usize k = 0; k < l.text_len; ++k) text[k] = literal[k];
}

template <class T, usize K>
constexpr T* items_of(ArrayOf<T, K>& a) {
    if constexpr (K == 0)
        return nullptr;
    else
        return a.items;
}

template <class P, class E, usize N>
constexpr P build(const Layout<N>& l) {
    P p{};
    build_into<E>(l, l.placeholders, l.text, p.head, items_of(p.steps), items_of(p.specs), items_of(p.text),
                  __builtin_offsetof(P, text));
    return p;
}

// The compiled template S. Only `program` is ever emitted into an object
// file; a program is the same wherever it is built, so each shared object
// keeps its own copy rather than exporting it. The explicit alignment keeps
// g++ from aligning every program of 32 bytes or more to 32.
template <FixedString S>
struct [[gnu::visibility("hidden")]] Compiled {
    static constexpr Layout<sizeof(S.chars)> layout = compile(S.chars);
    static constexpr bool ok = layout.diagnosis.fault == Fault::None;
    using E = std::conditional_t<ok && layout.wide, WideEncoding, Compact>;
    static constexpr usize steps = ok ? layout.placeholder_count : 0;
    static constexpr usize specs = ok ? layout.spec_count : 0;
    using Type = Program<E, steps, specs, ok ? layout.text_len : 0>;
    static_assert(specs == 0 || __builtin_offsetof(Type, specs) == specs_offset<E>(steps));
    static_assert(steps == 0 || __builtin_offsetof(Type, steps) == steps_offset<E>());
    alignas(alignof(Type)) static constexpr Type program = build<Type, E>(layout);
    static constexpr usize slot_count = ok ? layout.slot_count : 0;
};

}  // namespace tmpl
}  // namespace quon::fmt
