#include "hosted/sys_common/bytestring.hpp"

#include "base/fmt/fmt.hpp"
#include "base/str/escape.hpp"
#include "base/str/lossy.hpp"

namespace quon::sys_common::bytestring {

fmt::Result debug_fmt_bytestring(Slice<const u8> bytes, fmt::Formatter& f) {
    if (f.write_str("\"").is_err()) return fmt::err();
    text::Utf8LossyChunksIter chunks = text::Utf8Lossy::from_bytes(bytes).chunks();
    for (Option<text::Utf8LossyChunk> c = chunks.next(); c.is_some(); c = chunks.next()) {
        // The text escape writes unescaped runs in one piece and every other
        // character through the character Debug escape with grapheme
        // extenders escaped.
        if (text::write_debug_escaped(c.value().valid, f).is_err()) return fmt::err();
        for (const u8 b : c.value().broken)
            if (f.write_fmt(fmt::format_args<"\\x{:02X}">(b)).is_err()) return fmt::err();
    }
    return f.write_str("\"");
}

}  // namespace quon::sys_common::bytestring
