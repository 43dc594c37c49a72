/*
 * Reads, writes and seeks over a byte vector, with the caller keeping both the vector and the
 * position and passing them in. Reading takes its bytes from cursor_remaining, and the vectored
 * write repeats cursor_write, each piece starting where the last one ended. The position may lie
 * past the end: reads then find nothing, and a write first fills the gap with zeros.
 */
#include "hosted/io/cursor.hpp"

namespace quon::io::detail {

static_assert(sizeof(usize) == sizeof(u64), "a cursor position must fit a vector index");

Slice<const u8> cursor_remaining(const Vec<u8>& vec, u64 pos) {
    const usize start = pos < vec.len() ? static_cast<usize>(pos) : vec.len();
    return Slice<const u8>(vec.data() + start, vec.len() - start);
}

usize cursor_read(const Vec<u8>& vec, u64& pos, Slice<u8> buf) {
    const Slice<const u8> left = cursor_remaining(vec, pos);
    const usize n = left.len() < buf.len() ? left.len() : buf.len();
    if (n != 0) mem::copy(buf.data(), left.data(), n);
    pos += n;
    return n;
}

Result<u64> cursor_seek(usize len, u64& pos, SeekFrom target) {
    u64 base = 0;
    switch (target.tag()) {
        case SeekFrom::Tag::Start: pos = target.start(); return Ok(pos);
        case SeekFrom::Tag::End: base = len; break;
        case SeekFrom::Tag::Current: base = pos; break;
    }
    const i64 offset = target.offset();
    // The magnitude of a negative offset, i64's minimum included.
    const u64 magnitude = offset < 0 ? u64{0} - static_cast<u64>(offset) : static_cast<u64>(offset);
    u64 next = 0;
    // The position is assigned only after this check, so a failed seek leaves it unchanged. With
    // length 10, End with -3 gives 7 and End with -11 fails.
    const bool fails = offset < 0 ? magnitude > base : __builtin_add_overflow(base, magnitude, &next);
    if (fails) [[unlikely]]
        return Err(Error::new_(ErrorKind::InvalidInput, "invalid seek to a negative or overflowing position"));
    pos = offset < 0 ? base - magnitude : next;
    return Ok(pos);
}

// With 5 bytes held, position 3 and 4 bytes to write, 2 are overwritten, 2 are appended and the
// position becomes 7.
usize cursor_write(Vec<u8>& vec, u64& pos, Slice<const u8> bytes) {
    const usize at = static_cast<usize>(pos);
    if (vec.len() < at) vec.resize(at, u8{0});
    const usize room = vec.len() - at;
    const usize overwritten = bytes.len() < room ? bytes.len() : room;
    if (overwritten != 0) mem::copy(vec.data() + at, bytes.data(), overwritten);
    vec.extend_from_slice(bytes.slice_unchecked(overwritten, bytes.len()));
    pos = at + bytes.len();
    return bytes.len();
}

usize cursor_write_vectored(Vec<u8>& vec, u64& pos, Slice<const IoSlice> bufs) {
    usize total = 0;
    for (const IoSlice& b : bufs) total += cursor_write(vec, pos, b.as_slice());
    return total;
}

}  // namespace quon::io::detail
