#include "base/str/lossy.hpp"

#include "base/chars/escape.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/fmt.hpp"
#include "base/slice/slice_debug.hpp"
#include "base/str/escape.hpp"
#include "base/str/utf8_decode.hpp"
#include "base/str/validation.hpp"

namespace quon::text {

// The walk is the validator's: the valid run ends where validation fails,
// and the broken part is the bytes up to the one that broke the rule. A
// sequence cut off by the end of the input is broken as if a
// non-continuation byte followed, so it covers every remaining byte.
Option<Utf8LossyChunk> Utf8LossyChunksIter::next() {
    const usize len = source_.len();
    if (len == 0) return None;
    const u8* p = source_.data();
    Result<Unit, Utf8Error> r = run_utf8_validation(p, len);
    if (r.is_ok()) {
        source_ = Slice<const u8>(p + len, 0);
        return Some(Utf8LossyChunk{str::from_utf8_unchecked(p, len), Slice<const u8>(p + len, 0)});
    }
    const usize valid = r.error().valid_up_to();
    const usize broken = r.error().error_len().is_some() ? r.error().error_len().value() : len - valid;
    source_ = Slice<const u8>(p + valid + broken, len - valid - broken);
    return Some(Utf8LossyChunk{str::from_utf8_unchecked(p, valid), Slice<const u8>(p + valid, broken)});
}

}  // namespace quon::text

namespace quon::fmt {

Result Impl<text::Utf8Lossy, Display>::fmt(const text::Utf8Lossy& lossy, Formatter& f) {
    if (lossy.bytes().is_empty()) return f.pad("");
    text::Utf8LossyChunksIter chunks = lossy.chunks();
    bool first = true;
    for (Option<text::Utf8LossyChunk> c = chunks.next(); c.is_some(); c = chunks.next()) {
        const text::Utf8LossyChunk& chunk = c.value();
        if (first && chunk.valid.len() == lossy.bytes().len()) return f.pad(chunk.valid);
        first = false;
        if (f.write_str(chunk.valid).is_err()) return err();
        if (!chunk.broken.is_empty() && f.write_char(U'\uFFFD').is_err()) return err();
    }
    return ok();
}

Result Impl<text::Utf8Lossy, Debug>::fmt(const text::Utf8Lossy& lossy, Formatter& f) {
    if (f.write_char(U'"').is_err()) return err();
    text::Utf8LossyChunksIter chunks = lossy.chunks();
    for (Option<text::Utf8LossyChunk> c = chunks.next(); c.is_some(); c = chunks.next()) {
        if (text::write_debug_escaped(c.value().valid, f).is_err()) return err();
        for (const u8 b : c.value().broken)
            if (f.write_fmt(format_args<"\\x{:02x}">(b)).is_err()) return err();
    }
    return f.write_char(U'"');
}

Result Impl<text::Utf8LossyChunk, Debug>::fmt(const text::Utf8LossyChunk& chunk, Formatter& f) {
    return f.debug_struct("Utf8LossyChunk").field("valid", chunk.valid).field("broken", chunk.broken).finish();
}

}  // namespace quon::fmt
