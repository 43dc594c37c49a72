/*
 * Finds a payload's text by testing its type, and prints every payload as one fixed text.
 */
#include "hosted/panic/payload.hpp"

#include "base/fmt/formatter.hpp"

namespace quon::panic {

Option<str> Payload::as_str() const {
    if (const str* text = downcast_ref<str>()) return Some(*text);
    // Borrows the String's buffer, so the text ends with the payload.
    if (const String* owned = downcast_ref<String>()) return Some(owned->as_str());
    return None;
}

}  // namespace quon::panic

namespace quon::fmt {

Result Impl<panic::Payload, Debug>::fmt(const panic::Payload&, Formatter& f) { return f.pad("Any { .. }"); }

}  // namespace quon::fmt
