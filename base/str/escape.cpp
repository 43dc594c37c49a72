/*
 * Escapes text in two ways: as values holding one pending escape plus the text after it, and as
 * direct writes to a formatter for Debug output. The Display forms share write_escapes, which
 * writes the pending escape and then one for each remaining character. The Debug form of a str
 * tries a single write first and otherwise goes through write_debug_escaped. A formatter error
 * ends the output at once and is returned.
 */
#include "base/str/escape.hpp"

#include "base/fmt/formatter.hpp"

namespace quon::text {

namespace {

constexpr chars::EscapeDefault default_done() { return chars::EscapeDefault(chars::EscapeDefaultState::done()); }

// Gets a spent escape by making one for character 0 and asking for the item past its last, which
// uses up all the others.
chars::EscapeUnicode unicode_done() {
    chars::EscapeUnicode e = chars::escape_unicode(0);
    (void)e.nth(e.len());
    return e;
}

// Whether the ASCII byte b is written as it is in the Debug form of text.
constexpr bool debug_verbatim(u8 b) { return b >= 0x20 && b <= 0x7E && b != '"' && b != '\'' && b != '\\'; }

}  // namespace

EscapeDebug escape_debug(str s) {
    const u8* p = s.bytes();
    const u8* end = p + s.len();
    // An empty text has no first character to decode, so the pending escape starts out spent.
    if (p == end) return EscapeDebug({chars::EscapeDebug(default_done()), s});
    // Decoding moves p on, so the rest begins at the second character and the first is not escaped
    // twice.
    const chars::EscapeDebug first = chars::escape_debug(detail::next_code_point(p));
    return EscapeDebug({first, str::from_utf8_unchecked(p, static_cast<usize>(end - p))});
}

// Nothing is pending at the start: the whole text, first character included, is left as the rest.
EscapeDefault escape_default(str s) { return EscapeDefault({default_done(), s}); }

EscapeUnicode escape_unicode(str s) { return EscapeUnicode({unicode_done(), s}); }

fmt::Result write_debug_escaped(str s, fmt::Formatter& f) {
    using fmt::Result;
    const u8* const begin = s.bytes();
    const u8* const end = begin + s.len();
    const u8* from = begin;  // start of the run not yet written
    for (const u8* p = begin; p != end;) {
        // Kept because decoding moves p; the pending run ends here if this character needs an
        // escape.
        const u8* at = p;
        if (*p < 0x80 && debug_verbatim(*p)) {
            ++p;
            continue;
        }
        chars::EscapeDebug e = chars::escape_debug(detail::next_code_point(p));
        // A length of one is taken to mean the character stands for itself, so it joins the run
        // and from stays put.
        if (e.len() == 1) continue;
        // For a, newline, b: at the newline from is 0 and at is 1, so "a" goes out, then the
        // escape, and from becomes 2. The "b" is written after the loop.
        if (at != from) {
            if (Result r = f.write_str(str::from_utf8_unchecked(from, static_cast<usize>(at - from))); r.is_err())
                return r;
        }
        if (Result r = fmt::Impl<chars::EscapeDebug, fmt::Display>::fmt(e, f); r.is_err()) return r;
        from = p;
    }
    if (from != end) {
        if (Result r = f.write_str(str::from_utf8_unchecked(from, static_cast<usize>(end - from))); r.is_err())
            return r;
    }
    return fmt::ok();
}

}  // namespace quon::text

namespace quon::fmt {

namespace {

// The remaining characters of a text escape: the pending escape, then the
// escape of each remaining character.
template <class Inner>
Result write_escapes(const Inner& inner, Formatter& f) {
    using Escape = typename Inner::EscapeType;
    if (Result r = Impl<Escape, Display>::fmt(inner.front(), f); r.is_err()) return r;
    const str rest = inner.rest();
    for (const u8* p = rest.bytes(); p != rest.bytes() + rest.len();) {
        const char32_t c = text::detail::next_code_point(p);
        Escape e = Inner::later(c);
        if (Result r = Impl<Escape, Display>::fmt(e, f); r.is_err()) return r;
    }
    return ok();
}

}  // namespace

Result Impl<str, Debug>::fmt(const str& s, Formatter& f) {
    // A text without anything to escape goes out with its quotes in one go.
    const u8* const b = s.bytes();
    usize plain = 0;
    while (plain < s.len() && text::debug_verbatim(b[plain])) ++plain;
    // An empty text also passes and gives just the two quotes. A byte of 0x80 or above stops the
    // count, so text with non-ASCII characters takes the path below even if nothing in it gets
    // escaped.
    if (plain == s.len()) return write_joined(f.output(), str("\""), s, str("\""));
    if (Result r = f.write_char(U'"'); r.is_err()) return r;
    if (Result r = text::write_debug_escaped(s, f); r.is_err()) return r;
    return f.write_char(U'"');
}

Result Impl<text::EscapeDebug, Display>::fmt(const text::EscapeDebug& e, Formatter& f) {
    return write_escapes(e.inner(), f);
}

Result Impl<text::EscapeDefault, Display>::fmt(const text::EscapeDefault& e, Formatter& f) {
    return write_escapes(e.inner(), f);
}

Result Impl<text::EscapeUnicode, Display>::fmt(const text::EscapeUnicode& e, Formatter& f) {
    return write_escapes(e.inner(), f);
}

Result Impl<text::EscapeDebug, Debug>::fmt(const text::EscapeDebug& e, Formatter& f) {
    return f.debug_struct("EscapeDebug").field("inner", e.inner()).finish();
}

Result Impl<text::EscapeDefault, Debug>::fmt(const text::EscapeDefault& e, Formatter& f) {
    return f.debug_struct("EscapeDefault").field("inner", e.inner()).finish();
}

Result Impl<text::EscapeUnicode, Debug>::fmt(const text::EscapeUnicode& e, Formatter& f) {
    return f.debug_struct("EscapeUnicode").field("inner", e.inner()).finish();
}

}  // namespace quon::fmt
