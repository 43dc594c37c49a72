// The provided bodies of `Write`.
#include "hosted/io/write.hpp"

#include "hosted/io/loop.hpp"

namespace quon::io {

namespace {

[[gnu::cold, gnu::noinline]] Error formatter_error() { return Error::new_(ErrorKind::Other, "formatter error"); }

}  // namespace

// Passes on only the first non-empty buffer, so the result may fall short of the total: for
// lengths 0, 2 and 3 it is one write of 2 bytes, and the caller must continue from the returned
// count.
Result<usize> default_write_vectored(Write& writer, Slice<const IoSlice> bufs) {
    for (const IoSlice& b : bufs)
        if (!b.is_empty()) return writer.write(b.as_slice());
    // With no bytes at all the writer is still called once, so its own answer to an empty write is
    // returned.
    return writer.write(Slice<const u8>());
}

Result<Unit> default_write_all(Write& writer, Slice<const u8> bytes) {
    while (!bytes.is_empty()) {
        Result<usize> r = detail::retry_interrupted([&] { return writer.write(bytes); });
        if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
        const usize n = r.value();
        // The remaining bytes are not empty here, so 0 means no progress; without this exit the
        // loop would never end.
        if (n == 0) return Err(detail::write_zero());
        // Must come before the unchecked slice below, which relies on n being within the length.
        if (n > bytes.len()) [[unlikely]]
            detail::transfer_exceeds_buffer();
        bytes = bytes.slice_unchecked(n, bytes.len());
    }
    return Ok();
}

Result<Unit> default_write_all_vectored(Write& writer, Slice<IoSlice> bufs) {
    // Drops the leading empty buffers, so that a list of empty ones makes no call.
    IoSlice::advance_slices(bufs, 0);
    while (!bufs.is_empty()) {
        Result<usize> r = detail::retry_interrupted([&] { return writer.write_vectored(bufs); });
        if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
        const usize n = r.value();
        if (n == 0) return Err(detail::write_zero());
        IoSlice::advance_slices(bufs, n);
    }
    return Ok();
}

// A formatting error carries no cause, so the I/O error is kept in the adapter for
// `default_write_fmt` to take out.
fmt::Result FmtAdapter::write_str(str text) {
    Result<Unit> r = inner_->write_all(Slice<const u8>(text.bytes(), text.len()));
    if (r.is_ok()) return fmt::ok();
    error_ = Some(static_cast<Error&&>(r.error()));
    return fmt::err();
}

Result<Unit> default_write_fmt(Write& writer, const fmt::Arguments& arguments) {
    FmtAdapter adapter(writer);
    // A success drops an error stored by a formatting function that went on
    // after a failed write.
    if (fmt::write(adapter, arguments).is_ok()) return Ok();
    Option<Error> stored = adapter.take_error();
    if (stored.is_some()) return Err(static_cast<Error&&>(stored.value()));
    // Nothing stored means that no write failed: a formatting function reported the error itself.
    return Err(formatter_error());
}

// The defaults call back through the virtual methods, so overriding `write` alone is enough; an
// override can also run the same loop on itself, as `RawWriter` does.
Result<usize> Write::write_vectored(Slice<const IoSlice> bufs) { return default_write_vectored(*this, bufs); }
Result<Unit> Write::write_all(Slice<const u8> bytes) { return default_write_all(*this, bytes); }
Result<Unit> Write::write_all_vectored(Slice<IoSlice> bufs) { return default_write_all_vectored(*this, bufs); }
Result<Unit> Write::write_fmt(const fmt::Arguments& arguments) { return default_write_fmt(*this, arguments); }

}  // namespace quon::io
