/*
 * Formats the two conversion errors: the UTF-8 one forwards its display text to the wrapped
 * `Utf8Error`, the UTF-16 one prints a fixed sentence, and the debug forms go through the
 * formatter's builders.
 */
#include "heap/string/errors.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"

namespace quon::fmt {

Result Impl<FromUtf8Error, Display>::fmt(const FromUtf8Error& e, Formatter& f) {
    return Impl<text::Utf8Error, Display>::fmt(e.utf8_error(), f);
}

Result Impl<FromUtf8Error, Debug>::fmt(const FromUtf8Error& e, Formatter& f) {
    // Reads the private fields directly, which the class permits through its friend declaration.
    return f.debug_struct("FromUtf8Error").field("bytes", e.bytes_).field("error", e.error_).finish();
}

Result Impl<FromUtf16Error, Display>::fmt(const FromUtf16Error&, Formatter& f) {
    return f.pad("invalid utf-16: lone surrogate found");
}

Result Impl<FromUtf16Error, Debug>::fmt(const FromUtf16Error& e, Formatter& f) {
    return f.debug_tuple("FromUtf16Error").field(e._priv).finish();
}

}  // namespace quon::fmt
