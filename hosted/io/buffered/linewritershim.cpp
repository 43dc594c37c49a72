// The line rules of `LineWriterShim`.
#include "hosted/io/buffered/linewritershim.hpp"

#include "hosted/io/buffered/total_length.hpp"
#include "hosted/io/loop.hpp"
#include "hosted/sys/unix/memchr.hpp"

namespace quon::io {

namespace {

constexpr u8 NEWLINE = '\n';

Slice<const u8> sub(Slice<const u8> bytes, usize from, usize to) { return bytes.slice_unchecked(from, to); }

}  // namespace

Result<Unit> LineWriterShim::flush_if_completed_line() {
    const Slice<const u8> buffered = buffer_->buffer();
    if (!buffered.is_empty() && buffered.data()[buffered.len() - 1] == NEWLINE) return buffer_->flush_buf();
    return Ok();
}

Result<usize> LineWriterShim::write(Slice<const u8> bytes) {
    const Option<usize> last_newline = sys::unix::memrchr(NEWLINE, bytes);
    if (last_newline.is_none()) {
        Result<Unit> flushed = flush_if_completed_line();
        if (flushed.is_err()) return Err(static_cast<Error&&>(flushed.error()));
        return buffer_->BufWriterBase::write(bytes);
    }
    const usize line_end = last_newline.value() + 1;

    // The buffer is empty from here on, so the lines can go out directly.
    Result<Unit> emptied = buffer_->flush_buf();
    if (emptied.is_err()) return Err(static_cast<Error&&>(emptied.error()));
    Result<usize> r = buffer_->inner_writer().write(sub(bytes, 0, line_end));
    if (r.is_err()) return r;
    const usize flushed = r.value();
    if (flushed == 0) return Ok(usize{0});
    if (flushed > line_end) [[unlikely]]
        detail::transfer_exceeds_buffer();

    // What to buffer of the rest.
    const usize capacity = buffer_->capacity();
    Slice<const u8> tail;
    if (flushed == line_end) {
        // All lines written: the unfinished last line, which has no newline.
        tail = sub(bytes, flushed, bytes.len());
    } else if (line_end - flushed <= capacity) {
        // The rest of the lines fits; the unfinished line is not taken.
        tail = sub(bytes, flushed, line_end);
    } else {
        // Not even the lines fit: as many whole lines as fit, or else a
        // capacity's worth of the first one.
        const Slice<const u8> scan = sub(bytes, flushed, flushed + capacity);
        const Option<usize> scan_newline = sys::unix::memrchr(NEWLINE, scan);
        tail = scan_newline.is_some() ? sub(scan, 0, scan_newline.value() + 1) : scan;
    }
    return Ok(flushed + buffer_->fill_spare(tail));
}

Result<usize> LineWriterShim::write_vectored(Slice<const IoSlice> bufs) {
    if (!buffer_->is_write_vectored()) return default_write_vectored(*this, bufs);

    // The last buffer holding a newline.
    usize lines = bufs.len();
    while (lines != 0 && sys::unix::memchr(NEWLINE, bufs.data()[lines - 1].as_slice()).is_none()) --lines;
    if (lines == 0) {
        Result<Unit> flushed = flush_if_completed_line();
        if (flushed.is_err()) return Err(static_cast<Error&&>(flushed.error()));
        return buffer_->BufWriterBase::write_vectored(bufs);
    }

    Result<Unit> emptied = buffer_->flush_buf();
    if (emptied.is_err()) return Err(static_cast<Error&&>(emptied.error()));
    const Slice<const IoSlice> line_bufs = bufs.slice_unchecked(0, lines);
    Result<usize> r = buffer_->inner_writer().write_vectored(line_bufs);
    if (r.is_err()) return r;
    const usize flushed = r.value();
    if (flushed == 0) return Ok(usize{0});

    // Short of all the lines: where the split fell is not worked out, and
    // nothing is buffered.
    if (flushed < detail::total_length(line_bufs)) return Ok(flushed);

    usize buffered = 0;
    for (const IoSlice& b : bufs.slice_unchecked(lines, bufs.len())) {
        if (b.is_empty()) continue;
        const usize n = buffer_->fill_spare(b.as_slice());
        if (n == 0) break;
        buffered += n;
    }
    return Ok(flushed + buffered);
}

Result<Unit> LineWriterShim::write_all(Slice<const u8> bytes) {
    const Option<usize> last_newline = sys::unix::memrchr(NEWLINE, bytes);
    if (last_newline.is_none()) {
        Result<Unit> flushed = flush_if_completed_line();
        if (flushed.is_err()) return flushed;
        return buffer_->BufWriterBase::write_all(bytes);
    }
    const usize line_end = last_newline.value() + 1;
    const Slice<const u8> lines = sub(bytes, 0, line_end);
    const Slice<const u8> tail = sub(bytes, line_end, bytes.len());

    if (buffer_->buffer().is_empty()) {
        Result<Unit> r = buffer_->inner_writer().write_all(lines);
        if (r.is_err()) return r;
    } else {
        // Joined to what is buffered, the lines cost one write, not two.
        Result<Unit> r = buffer_->BufWriterBase::write_all(lines);
        if (r.is_err()) return r;
        r = buffer_->flush_buf();
        if (r.is_err()) return r;
    }
    return buffer_->BufWriterBase::write_all(tail);
}

}  // namespace quon::io
