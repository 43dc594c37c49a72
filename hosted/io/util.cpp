/*
 * Out-of-line transfers of the endless and the discarding stream, which report every requested
 * byte as transferred and never fail, plus fixed debug texts that leave out any state.
 */
#include "hosted/io/util.hpp"

#include "base/fmt/formatter.hpp"

namespace quon::io {

Result<usize> Repeat::read(Slice<u8> buf) {
    if (!buf.is_empty()) mem::fill(buf.data(), byte_, buf.len());
    return Ok(buf.len());
}

// Fills every buffer in one call: lengths 3, 0 and 5 return 8, with the empty one skipped.
Result<usize> Repeat::read_vectored(Slice<IoSliceMut> bufs) {
    usize total = 0;
    for (const IoSliceMut& b : bufs) {
        if (!b.is_empty()) mem::fill(b.data(), byte_, b.len());
        total += b.len();
    }
    return Ok(total);
}

// Only the lengths are summed; the bytes themselves are never read.
Result<usize> Sink::write_vectored(Slice<const IoSlice> bufs) {
    usize total = 0;
    for (const IoSlice& b : bufs) total += b.len();
    return Ok(total);
}

}  // namespace quon::io

namespace quon::fmt {

Result Impl<io::Empty, Debug>::fmt(const io::Empty&, Formatter& f) { return f.pad("Empty { .. }"); }
Result Impl<io::Repeat, Debug>::fmt(const io::Repeat&, Formatter& f) { return f.pad("Repeat { .. }"); }
Result Impl<io::Sink, Debug>::fmt(const io::Sink&, Formatter& f) { return f.pad("Sink { .. }"); }

}  // namespace quon::fmt
