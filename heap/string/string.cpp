/*
 * Implements the parts of `String` that decode, edit in the middle or change owner. Decoders
 * either validate the input or substitute U+FFFD, so the byte vector stays UTF-8. Edits check that
 * the index is a character boundary before touching bytes, then shift the tail and set the new
 * length. Conversions to and from boxed text hand the block over without copying it here.
 */
#include "heap/string/string.hpp"

#include "base/chars/utf16.hpp"
#include "base/panicking/entry.hpp"
#include "base/str/lossy.hpp"
#include "base/str/slice_error.hpp"
#include "base/str/validation.hpp"
#include "heap/string/boxed_str.hpp"
#include "heap/string/cow.hpp"
#include "heap/string/drain.hpp"

namespace quon {

Result<String, FromUtf8Error> String::from_utf8(Vec<u8>&& bytes) {
    Result<Unit, text::Utf8Error> r = text::run_utf8_validation(bytes.data(), bytes.len());
    if (r.is_err()) return Err(FromUtf8Error(static_cast<Vec<u8>&&>(bytes), r.error()));
    return Ok(String(static_cast<Vec<u8>&&>(bytes)));
}

Cow<str> String::from_utf8_lossy(Slice<const u8> bytes) {
    text::Utf8LossyChunksIter chunks = text::Utf8Lossy::from_bytes(bytes).chunks();
    Option<text::Utf8LossyChunk> first = chunks.next();
    if (first.is_none()) return Cow<str>::borrowed("");
    // A first chunk whose valid part spans the whole input proves that nothing is broken, so no
    // buffer is allocated.
    if (first.value().valid.len() == bytes.len()) return Cow<str>::borrowed(first.value().valid);

    // Each replacement character takes 3 bytes, up to three times as many as
    // the broken part it stands for, so the text may outgrow this estimate.
    String out = with_capacity(bytes.len());
    for (Option<text::Utf8LossyChunk> c = static_cast<Option<text::Utf8LossyChunk>&&>(first); c.is_some();
         c = chunks.next()) {
        out.push_str(c.value().valid);
        // The broken part may be empty, as after trailing valid text: bytes 61 FF 62 give "a",
        // U+FFFD and "b", 5 bytes from 3.
        if (!c.value().broken.is_empty()) out.push_str("\xEF\xBF\xBD");
    }
    return Cow<str>::owned(static_cast<String&&>(out));
}

Result<String, FromUtf16Error> String::from_utf16(Slice<const u16> units) {
    // One byte per unit is enough for ASCII; other units can need up to three, in which case
    // `push` grows the buffer.
    String out = with_capacity(units.len());
    chars::DecodeUtf16 decoder = chars::decode_utf16(units);
    for (Option<Result<char32_t, chars::DecodeUtf16Error>> c = decoder.next(); c.is_some(); c = decoder.next()) {
        if (c.value().is_err()) return Err(FromUtf16Error{});
        out.push(c.value().value());
    }
    return Ok(static_cast<String&&>(out));
}

String String::from_utf16_lossy(Slice<const u16> units) {
    String out = with_capacity(units.len());
    chars::DecodeUtf16 decoder = chars::decode_utf16(units);
    for (Option<Result<char32_t, chars::DecodeUtf16Error>> c = decoder.next(); c.is_some(); c = decoder.next())
        out.push(c.value().is_ok() ? c.value().value() : U'\uFFFD');
    return out;
}

String String::from_boxed_str(BoxedStr&& boxed) {
    // The length must be read first, because `into_raw` resets the box to length 0.
    const usize len = boxed.len();
    u8* p = boxed.into_raw();
    return from_raw_parts(p, len, len);
}

String String::from_cow(Cow<str>&& cow) { return static_cast<Cow<str>&&>(cow).into_owned(); }

Option<char32_t> String::pop() {
    if (vec_.is_empty()) return None;
    usize width = 0;
    const char32_t c = chars::decode_last_utf8_unchecked(vec_.data() + vec_.len(), &width);
    vec_.set_len(vec_.len() - width);
    return Some(c);
}

char32_t String::remove(usize index, Location loc) {
    const usize len = vec_.len();
    if (!is_char_boundary(index)) [[unlikely]]
        text::slice_error_fail(as_str(), index, len, loc);
    // The end counts as a boundary and passes the check above, but no character starts there to
    // decode.
    if (index == len) [[unlikely]]
        panicking::panic("cannot remove a char from the end of a string", loc);
    usize width = 0;
    const char32_t c = chars::decode_utf8_unchecked(vec_.data() + index, &width);
    mem::move(vec_.data() + index, vec_.data() + index + width, len - index - width);
    vec_.set_len(len - width);
    return c;
}

void String::insert(usize index, char32_t c, Location loc) {
    if (!is_char_boundary(index)) [[unlikely]]
        panicking::panic("assertion failed: is_char_boundary(index)", loc);
    const chars::EncodedUtf8 e = chars::encode_utf8(c);
    insert_bytes(index, Slice<const u8>(e.bytes, e.len));
}

void String::insert_str(usize index, str s, Location loc) {
    if (!is_char_boundary(index)) [[unlikely]]
        panicking::panic("assertion failed: is_char_boundary(index)", loc);
    insert_bytes(index, Slice<const u8>(s.bytes(), s.len()));
}

void String::insert_bytes(usize index, Slice<const u8> bytes) {
    const usize n = bytes.len();
    if (n == 0) return;
    if (raw_vec::points_into(bytes.data(), vec_.data(), vec_.len())) {
        // The bytes are part of this text, which moves below: insert a copy.
        const Vec<u8> copy = Vec<u8>::from_slice(bytes);
        // The copy has its own block, so this second call takes the ordinary path below.
        insert_bytes(index, copy.as_slice());
        return;
    }
    const usize len = vec_.len();
    vec_.reserve(n);
    // Fetched after `reserve`, which may have moved the block.
    u8* p = vec_.data();
    // The tail moves before the gap is filled, or it would be overwritten: 2 bytes put at index 1
    // of "abc" send "bc" to offset 3, for length 5.
    mem::move(p + index + n, p + index, len - index);
    mem::copy(p + index, bytes.data(), n);
    vec_.set_len(len + n);
}

void String::truncate(usize new_len, Location loc) {
    if (new_len > vec_.len()) return;
    if (!is_char_boundary(new_len)) [[unlikely]]
        panicking::panic("assertion failed: is_char_boundary(new_len)", loc);
    vec_.truncate(new_len);
}

Drain String::drain(usize start, usize end, Location loc) {
    // The `Drain` constructor turns the offsets into pointers unchecked, so this has to come
    // first.
    text::check_slice(as_str(), start, end, loc);
    return Drain(this, start, end);
}

BoxedStr String::into_boxed_str() && {
    // `BoxedStr` frees its block with the length as its size, so no spare capacity may remain.
    vec_.shrink_to_fit();
    Vec<u8>::RawParts p = vec_.into_raw_parts();
    return BoxedStr::from_raw(p.ptr, p.length);
}

namespace text {

void clone_into(str source, String& target) {
    Vec<u8> bytes = static_cast<String&&>(target).into_bytes();
    // A source inside the target is never longer than it, so `kept` covers it whole and the append
    // below adds nothing. Otherwise, target "abcd" with source "vwxyz" overwrites 4 bytes and
    // appends 1.
    const usize kept = bytes.len() < source.len() ? bytes.len() : source.len();
    // `source` may be part of the target itself; the ranges may overlap.
    if (kept != 0) mem::move(bytes.data(), source.bytes(), kept);
    bytes.truncate(kept);
    bytes.extend_from_slice(Slice<const u8>(source.bytes() + kept, source.len() - kept));
    target = String::from_utf8_unchecked(static_cast<Vec<u8>&&>(bytes));
}

}  // namespace text

}  // namespace quon
