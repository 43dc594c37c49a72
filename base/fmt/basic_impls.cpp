/*
 * Writes the basic values as text. Those passed to `pad` follow the formatter's width and
 * precision, while the fixed Debug words passed to `write_str` go out as they are.
 */
#include "base/fmt/basic_impls.hpp"

#include "base/fmt/formatter.hpp"

namespace quon::fmt {

Result Impl<bool, Display>::fmt(const bool& b, Formatter& f) { return f.pad(b ? str("true") : str("false")); }

Result Impl<char32_t, Display>::fmt(const char32_t& c, Formatter& f) {
    // With neither width nor precision there is nothing to pad or cut, so the character needs no
    // encoding into a text first.
    if (f.width().is_none() && f.precision().is_none()) return f.write_char(c);
    // UTF-8 takes at most four bytes a character; U+20AC, for example, fills three, so `n` is 3.
    char buf[4];
    const usize n = encode_utf8(c, buf);
    return f.pad(str::from_utf8_unchecked(buf, n));
}

Result Impl<Unit, Debug>::fmt(const Unit&, Formatter& f) { return f.pad("()"); }

Result Impl<Error, Display>::fmt(const Error& e, Formatter& f) { return f.pad(description(e)); }

Result Impl<Error, Debug>::fmt(const Error&, Formatter& f) { return f.write_str("Error"); }

Result Impl<Alignment, Debug>::fmt(const Alignment& a, Formatter& f) {
    switch (a) {
        case Alignment::Left:
            return f.write_str("Left");
        case Alignment::Right:
            return f.write_str("Right");
        case Alignment::Center:
            break;
    }
    return f.write_str("Center");
}

Result Impl<BorrowedPlaceholder, Debug>::fmt(const BorrowedPlaceholder&, Formatter& f) {
    return f.write_str("<borrowed>");
}

// `write` builds a new Formatter over the same sink, so the outer placeholder's settings stop
// here.
Result Impl<Arguments, Display>::fmt(const Arguments& a, Formatter& f) { return write(f.output(), a); }

}  // namespace quon::fmt
