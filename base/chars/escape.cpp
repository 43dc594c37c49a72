#include "base/chars/escape.hpp"

#include "base/chars/printable.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"
#include "base/fmt/num.hpp"
#include "base/fmt/write.hpp"
#include "base/unicode/properties.hpp"

namespace quon::chars {

usize EscapeUnicode::remaining(char* buf) const {
    // next() changes the state, so the loop runs on a copy and this iterator keeps its place.
    EscapeUnicode rest = *this;
    usize n = 0;
    for (Option<char32_t> c = rest.next(); c.is_some(); c = rest.next()) buf[n++] = static_cast<char>(c.value());
    return n;
}

namespace detail {

// No character below U+0300 extends a grapheme, so the common scripts of
// Latin-1 skip that table.
constexpr char32_t FIRST_GRAPHEME_EXTEND = 0x300;

EscapeDebug escape_debug_ext(char32_t c, bool escape_grapheme_extended) {
    if (static_cast<u32>(c) < 0x80) return EscapeDebug(escape_default(c));
    // This test has to come before is_printable, or a combining mark that counts as printable
    // would be written raw and attach to the character before it. With the flag off, such a mark
    // is judged by is_printable alone.
    if (escape_grapheme_extended && c >= FIRST_GRAPHEME_EXTEND && unicode::grapheme_extend::lookup(c))
        return EscapeDebug(EscapeDefault(EscapeDefaultState::escape_unicode(c)));
    if (is_printable(c)) return EscapeDebug(EscapeDefault(EscapeDefaultState::character(c)));
    return EscapeDebug(EscapeDefault(EscapeDefaultState::escape_unicode(c)));
}

}  // namespace detail

}  // namespace quon::chars

namespace quon::fmt {

namespace {

// The remaining characters of a default or debug escape in one write.
Result write_remaining(const chars::EscapeDefault& e, Formatter& f) {
    const chars::EscapeDefaultState& s = e.state();
    switch (s.kind) {
        case chars::EscapeDefaultState::Kind::Backslash: {
            // In this state neither character has been read, so both are due. One next() turns it
            // into Char, which leaves only c.
            const char text[2] = {'\\', static_cast<char>(s.c)};  // ASCII: t, n, r or the quoted character
            return f.write_str(str::from_utf8_unchecked(text, 2));
        }
        case chars::EscapeDefaultState::Kind::Char:
            // A debug escape can hold a character beyond ASCII here, so it cannot be narrowed to
            // one byte as above.
            return f.write_char(s.c);
        case chars::EscapeDefaultState::Kind::Unicode:
            return Impl<chars::EscapeUnicode, Display>::fmt(s.unicode, f);
        case chars::EscapeDefaultState::Kind::Done:
            break;
    }
    return ok();
}

}  // namespace

Result Impl<chars::EscapeUnicode, Display>::fmt(const chars::EscapeUnicode& e, Formatter& f) {
    char buf[12];
    const usize n = e.remaining(buf);
    if (n == 0) return ok();
    return f.write_str(str::from_utf8_unchecked(buf, n));
}

Result Impl<chars::EscapeDefault, Display>::fmt(const chars::EscapeDefault& e, Formatter& f) {
    return write_remaining(e, f);
}

Result Impl<chars::EscapeDebug, Display>::fmt(const chars::EscapeDebug& e, Formatter& f) {
    return write_remaining(e.inner(), f);
}

Result Impl<char32_t, Debug>::fmt(const char32_t& c, Formatter& f) {
    // A quote, at most twelve escape characters (or one character of up to
    // four bytes), a quote.
    char buf[14];
    usize n = 0;
    buf[n++] = '\'';
    chars::EscapeDebug e = chars::escape_debug(c);
    // The kind is read before next() can change it. A character kept as it is may need several
    // UTF-8 bytes, while the characters of an escape are ASCII and take one byte each.
    if (e.inner().state().kind == chars::EscapeDefaultState::Kind::Char) {
        n += encode_utf8(c, buf + n);
    } else {
        for (Option<char32_t> x = e.next(); x.is_some(); x = e.next()) buf[n++] = static_cast<char>(x.value());
    }
    buf[n++] = '\'';
    return f.write_str(str::from_utf8_unchecked(buf, n));
}

Result Impl<chars::EscapeUnicodeState, Debug>::fmt(const chars::EscapeUnicodeState& s, Formatter& f) {
    switch (s) {
        case chars::EscapeUnicodeState::Done:
            return f.write_str("Done");
        case chars::EscapeUnicodeState::RightBrace:
            return f.write_str("RightBrace");
        case chars::EscapeUnicodeState::Value:
            return f.write_str("Value");
        case chars::EscapeUnicodeState::LeftBrace:
            return f.write_str("LeftBrace");
        case chars::EscapeUnicodeState::Type:
            return f.write_str("Type");
        case chars::EscapeUnicodeState::Backslash:
            // Backslash shares the return after the switch, so that every path returns a Result.
            break;
    }
    return f.write_str("Backslash");
}

Result Impl<chars::EscapeUnicode, Debug>::fmt(const chars::EscapeUnicode& e, Formatter& f) {
    const char32_t c = e.c();
    const chars::EscapeUnicodeState state = e.state();
    const usize idx = e.hex_digit_idx();
    // A fresh escape of U+00E9 shows state Backslash and hex_digit_idx 1, the position of its
    // upper digit e.
    return f.debug_struct("EscapeUnicode").field("c", c).field("state", state).field("hex_digit_idx", idx).finish();
}

Result Impl<chars::EscapeDefaultState, Debug>::fmt(const chars::EscapeDefaultState& s, Formatter& f) {
    switch (s.kind) {
        case chars::EscapeDefaultState::Kind::Char:
            return f.debug_tuple("Char").field(s.c).finish();
        case chars::EscapeDefaultState::Kind::Backslash:
            // The character shown is the one after the backslash, so the escape of a newline
            // prints as Backslash('n').
            return f.debug_tuple("Backslash").field(s.c).finish();
        case chars::EscapeDefaultState::Kind::Unicode:
            return f.debug_tuple("Unicode").field(s.unicode).finish();
        case chars::EscapeDefaultState::Kind::Done:
            break;
    }
    return f.write_str("Done");
}

Result Impl<chars::EscapeDefault, Debug>::fmt(const chars::EscapeDefault& e, Formatter& f) {
    return f.debug_struct("EscapeDefault").field("state", e.state()).finish();
}

Result Impl<chars::EscapeDebug, Debug>::fmt(const chars::EscapeDebug& e, Formatter& f) {
    // The wrapped iterator is shown whole: a fresh debug escape of 'a' prints as
    // EscapeDebug(EscapeDefault { state: Char('a') }).
    return f.debug_tuple("EscapeDebug").field(e.inner()).finish();
}

}  // namespace quon::fmt
