/*
 * Writes the Debug forms of the text iterators. Chars and Bytes list what they have left to yield,
 * while CharIndices shows its two fields.
 */
#include "base/str/chars.hpp"

#include "base/chars/escape.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"

namespace quon::fmt {

Result Impl<text::Chars, Debug>::fmt(const text::Chars& c, Formatter& f) {
    if (f.write_str("Chars(").is_err()) return err();
    DebugList list = f.debug_list();
    // Walking uses up an iterator, so a copy is drained and the caller's position stays put.
    text::Chars rest = c;
    for (Option<char32_t> ch = rest.next(); ch.is_some(); ch = rest.next()) list.entry(ch.value());
    if (list.finish().is_err()) return err();
    return f.write_str(")");
}

Result Impl<text::Bytes, Debug>::fmt(const text::Bytes& b, Formatter& f) {
    if (f.write_str("Bytes(").is_err()) return err();
    DebugList list = f.debug_list();
    // After one next() on "ab", only the byte 98 is left to list.
    text::Bytes rest = b;
    for (Option<u8> byte = rest.next(); byte.is_some(); byte = rest.next()) list.entry(byte.value());
    if (list.finish().is_err()) return err();
    return f.write_str(")");
}

Result Impl<text::CharIndices, Debug>::fmt(const text::CharIndices& c, Formatter& f) {
    return f.debug_struct("CharIndices").field("front_offset", c.front_offset).field("iter", c.iter).finish();
}

}  // namespace quon::fmt
