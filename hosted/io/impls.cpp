/*
 * Copies byte buffers into a growing vector or a fixed slice; the slice writes all go through one
 * helper that shortens the free space.
 */
#include "hosted/io/impls.hpp"

#include "hosted/io/loop.hpp"

namespace quon::io {

namespace detail {

usize append_vectored(Vec<u8>& vec, Slice<const IoSlice> bufs) {
    usize total = 0;
    for (const IoSlice& b : bufs) total += b.len();
    vec.reserve(total);
    for (const IoSlice& b : bufs) vec.extend_from_slice(b.as_slice());
    return total;
}

}  // namespace detail

usize SliceWriter::copy_in(Slice<const u8> bytes) {
    // Takes the smaller length: 10 bytes offered to 4 free ones copy 4 and leave no space, so
    // later writes return 0.
    const usize n = bytes.len() < free_.len() ? bytes.len() : free_.len();
    if (n != 0) mem::copy(free_.data(), bytes.data(), n);
    free_ = free_.slice_unchecked(n, free_.len());
    return n;
}

Result<usize> SliceWriter::write(Slice<const u8> bytes) { return Ok(copy_in(bytes)); }

Result<usize> SliceWriter::write_vectored(Slice<const IoSlice> bufs) {
    usize total = 0;
    for (const IoSlice& b : bufs) {
        const usize n = copy_in(b.as_slice());
        total += n;
        // A short copy means the space is used up, so the remaining buffers are skipped.
        if (n < b.len()) break;
    }
    return Ok(total);
}

Result<Unit> SliceWriter::write_all(Slice<const u8> bytes) {
    if (copy_in(bytes) == bytes.len()) return Ok();
    return Err(detail::write_zero());
}

}  // namespace quon::io
