// The buffer and algorithms of `BufWriter`.
#include "hosted/io/buffered/bufwriter.hpp"

#include "base/panicking/entry.hpp"
#include "hosted/io/buffered/total_length.hpp"
#include "hosted/io/loop.hpp"

namespace quon::io {

namespace {

[[gnu::cold, gnu::noinline]] Error buffered_write_zero() {
    return Error::new_(ErrorKind::WriteZero, "failed to write the buffered data");
}

[[noreturn, gnu::cold, gnu::noinline]] void inner_writer_gone() {
    panicking::panic("called `Option::unwrap()` on a `None` value");
}

// Runs one call into the inner writer with `panicked` set around it. When
// the call throws, the flag stays set.
template <class F>
auto under_flag(bool& panicked, F&& call) -> decltype(call()) {
    // Set ahead of the call because an exception skips the reset below; an error returned as a
    // Result still clears the flag.
    panicked = true;
    auto result = call();
    panicked = false;
    return result;
}

}  // namespace

// Runs on each way out of flush_buf. With 10 bytes buffered and 4 written, the last 6 move to the
// front and the length becomes 6; with nothing written the buffer stays as it is.
BufGuard::~BufGuard() {
    const usize len = buffer_->len();
    if (written_ >= len) {
        buffer_->set_len(0);
    } else if (written_ != 0) {
        // Source and destination can overlap, as bytes 4 to 9 moving onto 0 to 5 do, so this must
        // be a move and not a copy.
        mem::move(buffer_->data(), buffer_->data() + written_, len - written_);
        buffer_->set_len(len - written_);
    }
}

Write& BufWriterBase::inner_writer() {
    Write* inner = inner_or_null();
    if (inner == nullptr) [[unlikely]]
        inner_writer_gone();
    return *inner;
}

Result<Unit> BufWriterBase::flush_buf() {
    // Looked up even when the buffer is empty, so a writer without an inner writer panics here.
    Write& inner = inner_writer();
    BufGuard guard(buf_);
    while (!guard.done()) {
        // Taken anew on each pass: after a short write it starts past the accepted bytes, and
        // after Interrupted, which consumes nothing, it is the same slice again.
        const Slice<const u8> remaining = guard.remaining();
        Result<usize> r = under_flag(panicked_, [&] { return inner.write(remaining); });
        if (r.is_ok()) {
            const usize n = r.value();
            // Retrying a write that accepts nothing could loop forever.
            if (n == 0) return Err(buffered_write_zero());
            if (n > remaining.len()) [[unlikely]]
                detail::transfer_exceeds_buffer();
            guard.consume(n);
        } else if (r.error().kind() != ErrorKind::Interrupted) {
            return Err(static_cast<Error&&>(r.error()));
        }
    }
    return Ok();
}

usize BufWriterBase::fill_spare(Slice<const u8> bytes) {
    const usize spare = buf_.capacity() - buf_.len();
    const usize n = bytes.len() < spare ? bytes.len() : spare;
    if (n != 0) {
        mem::copy(buf_.data() + buf_.len(), bytes.data(), n);
        buf_.set_len(buf_.len() + n);
    }
    return n;
}

Result<usize> BufWriterBase::write(Slice<const u8> bytes) {
    if (bytes.len() > buf_.capacity() - buf_.len()) {
        Result<Unit> flushed = flush_buf();
        if (flushed.is_err()) return Err(static_cast<Error&&>(flushed.error()));
    }
    // The buffer is empty whenever this holds, so going direct keeps the byte order. With capacity
    // 8 and 3 bytes buffered, a write of 6 flushes and is then buffered, while a write of 8
    // flushes and goes straight through.
    if (bytes.len() >= buf_.capacity()) {
        Write& inner = inner_writer();
        return under_flag(panicked_, [&] { return inner.write(bytes); });
    }
    (void)fill_spare(bytes);
    return Ok(bytes.len());
}

Result<Unit> BufWriterBase::write_all(Slice<const u8> bytes) {
    if (bytes.len() > buf_.capacity() - buf_.len()) {
        Result<Unit> flushed = flush_buf();
        if (flushed.is_err()) return flushed;
    }
    if (bytes.len() >= buf_.capacity()) {
        Write& inner = inner_writer();
        return under_flag(panicked_, [&] { return inner.write_all(bytes); });
    }
    (void)fill_spare(bytes);
    return Ok();
}

Result<usize> BufWriterBase::write_vectored(Slice<const IoSlice> bufs) {
    // An overflowing sum arrives as the largest usize and so takes the direct path, where a
    // wrapped total could pass as fitting.
    const usize total = detail::total_length(bufs);
    if (total > buf_.capacity() - buf_.len()) {
        Result<Unit> flushed = flush_buf();
        if (flushed.is_err()) return Err(static_cast<Error&&>(flushed.error()));
    }
    if (total >= buf_.capacity()) {
        Write& inner = inner_writer();
        return under_flag(panicked_, [&] { return inner.write_vectored(bufs); });
    }
    // Everything fits: the total is below the capacity and, after the flush
    // above if there was one, within the spare room.
    for (const IoSlice& b : bufs) (void)fill_spare(b.as_slice());
    return Ok(total);
}

Result<Unit> BufWriterBase::flush() {
    Result<Unit> flushed = flush_buf();
    if (flushed.is_err()) return flushed;
    Write& inner = inner_writer();
    return under_flag(panicked_, [&] { return inner.flush(); });
}

void BufWriterBase::flush_before_drop() {
    // The null check has to come first, since flush_buf panics without an inner writer.
    if (inner_or_null() != nullptr && !panicked_) (void)flush_buf();
}

}  // namespace quon::io
