/*
 * Prints a fixed Debug text that shows none of the iterator's state.
 */
#include "base/str/encode_utf16.hpp"

#include "base/fmt/formatter.hpp"

namespace quon::fmt {

Result Impl<text::EncodeUtf16, Debug>::fmt(const text::EncodeUtf16&, Formatter& f) { return f.pad("EncodeUtf16 { .. }"); }

}  // namespace quon::fmt
