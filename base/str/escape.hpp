// The escapes of whole texts and the Debug form of `str`.
//
//   escape_debug(s)    the debug escape of each character, except that only the
//                      first character is escaped for extending a grapheme
//   escape_default(s)  the default escape of each character
//   escape_unicode(s)  \u{...} for each character
//
// Each is an iterator of characters with `next`, `nth`, `last`, `len` and an
// exact `size_hint` (both walk the rest of the text), and Display, which writes
// the remaining characters without consuming them.
//
// Debug of a `str` is the text between double quotes, with every character
// whose debug escape is not the character itself escaped (quotes of both kinds
// included); unescaped runs are written in one piece.
#pragma once

#include "base/chars/escape.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/builders.hpp"
#include "base/iter/cursor.hpp"
#include "base/iter/size_hint.hpp"
#include "base/option/option.hpp"
#include "base/str/str.hpp"
#include "base/str/utf8_decode.hpp"

namespace quon::text {

namespace detail {

// The debug escape of every character after the first.
inline chars::EscapeDebug escape_debug_later(char32_t c) { return chars::detail::escape_debug_ext(c, false); }

}  // namespace detail

// The escapes of a text's characters, one after the other: the escape being
// emitted (`front`), then `Later(c)` for each character c of `rest`.
template <class Escape, Escape (*Later)(char32_t)>
class CharEscapes : public iter::Iterable<CharEscapes<Escape, Later>, char32_t> {
public:
    using EscapeType = Escape;
    // The escape of a character of `rest`.
    static Escape later(char32_t c) { return Later(c); }

    CharEscapes(Escape front, str rest) : front_(front), rest_(rest.bytes()), end_(rest.bytes() + rest.len()) {}

    Option<char32_t> next() {
        for (;;) {
            Option<char32_t> c = front_.next();
            if (c.is_some() || rest_ == end_) return c;
            front_ = Later(text::detail::next_code_point(rest_));
        }
    }

    Option<char32_t> nth(usize n) {
        for (;;) {
            const usize here = front_.len();
            if (n < here) return front_.nth(n);
            n -= here;
            if (rest_ == end_) {
                (void)front_.nth(here);  // leaves it done
                return None;
            }
            front_ = Later(text::detail::next_code_point(rest_));
        }
    }

    Option<char32_t> last() const {
        if (rest_ == end_) return front_.last();
        const u8* end = end_;
        return Later(text::detail::next_code_point_reverse(end)).last();
    }

    usize len() const {
        usize n = front_.len();
        for (const u8* p = rest_; p != end_;) n += Later(text::detail::next_code_point(p)).len();
        return n;
    }
    iter::SizeHint size_hint() const { return iter::exact_size(len()); }

    const Escape& front() const { return front_; }
    str rest() const { return str::from_utf8_unchecked(rest_, static_cast<usize>(end_ - rest_)); }

private:
    Escape front_;
    const u8* rest_;  // the characters not yet escaped: [rest_, end_)
    const u8* end_;
};

// The iterator interface of the three text escapes, over their `inner` chain.
template <class Inner>
class TextEscape : public iter::Iterable<TextEscape<Inner>, char32_t> {
public:
    explicit TextEscape(Inner inner) : inner_(inner) {}

    Option<char32_t> next() { return inner_.next(); }
    Option<char32_t> nth(usize n) { return inner_.nth(n); }
    Option<char32_t> last() const { return inner_.last(); }
    usize len() const { return inner_.len(); }
    iter::SizeHint size_hint() const { return inner_.size_hint(); }

    const Inner& inner() const { return inner_; }

private:
    Inner inner_;
};

class EscapeDebug : public TextEscape<CharEscapes<chars::EscapeDebug, detail::escape_debug_later>> {
    using TextEscape::TextEscape;
};
class EscapeDefault : public TextEscape<CharEscapes<chars::EscapeDefault, chars::escape_default>> {
    using TextEscape::TextEscape;
};
class EscapeUnicode : public TextEscape<CharEscapes<chars::EscapeUnicode, chars::escape_unicode>> {
    using TextEscape::TextEscape;
};

EscapeDebug escape_debug(str s);
EscapeDefault escape_default(str s);
EscapeUnicode escape_unicode(str s);

// The characters of `s` as the Debug form of a text writes them between its
// quotes: unescaped runs in one piece each, every other character as its
// debug escape. Stops at the first failed write.
fmt::Result write_debug_escaped(str s, fmt::Formatter& f);

}  // namespace quon::text

namespace quon::fmt {

template <>
struct Impl<str, Debug> {
    static Result fmt(const str& s, Formatter& f);
};
// A string literal's Debug form is that of its text.
template <usize N>
struct Impl<char[N], Debug> {
    static Result fmt(const char (&s)[N], Formatter& f) { return Impl<str, Debug>::fmt(str(s), f); }
};

// Display of a text escape: its remaining characters, unpadded, not consumed.
template <>
struct Impl<text::EscapeDebug, Display> {
    static Result fmt(const text::EscapeDebug& e, Formatter& f);
};
template <>
struct Impl<text::EscapeDefault, Display> {
    static Result fmt(const text::EscapeDefault& e, Formatter& f);
};
template <>
struct Impl<text::EscapeUnicode, Display> {
    static Result fmt(const text::EscapeUnicode& e, Formatter& f);
};

// Debug: `EscapeDebug { inner: .. }` (likewise the others), the chain as
// `CharEscapes { front: .., rest: .. }` with the pending escape and the text
// not yet escaped.
template <class Escape, Escape (*Later)(char32_t)>
struct Impl<text::CharEscapes<Escape, Later>, Debug> {
    static Result fmt(const text::CharEscapes<Escape, Later>& e, Formatter& f) {
        const str rest = e.rest();
        return f.debug_struct("CharEscapes").field("front", e.front()).field("rest", rest).finish();
    }
};
template <>
struct Impl<text::EscapeDebug, Debug> {
    static Result fmt(const text::EscapeDebug& e, Formatter& f);
};
template <>
struct Impl<text::EscapeDefault, Debug> {
    static Result fmt(const text::EscapeDefault& e, Formatter& f);
};
template <>
struct Impl<text::EscapeUnicode, Debug> {
    static Result fmt(const text::EscapeUnicode& e, Formatter& f);
};

}  // namespace quon::fmt
