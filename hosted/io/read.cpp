// The provided bodies of `Read` and `BufRead`.
#include "hosted/io/read.hpp"

#include "base/fmt/builders.hpp"
#include "base/str/validation.hpp"
#include "hosted/io/loop.hpp"
#include "hosted/sys/unix/memchr.hpp"

namespace quon::io {

namespace {

// The least room `read_to_end` makes whenever the vector is full.
constexpr usize READ_TO_END_RESERVATION = 32;

[[gnu::cold, gnu::noinline]] Error unexpected_eof() {
    return Error::new_(ErrorKind::UnexpectedEof, "failed to fill whole buffer");
}

[[gnu::cold, gnu::noinline]] Error invalid_utf8() {
    return Error::new_(ErrorKind::InvalidData, "stream did not contain valid UTF-8");
}

// Keeps the vector's length equal to the bytes filled so far. While reading,
// the vector's length is its whole capacity (the working area the reader
// writes into); whichever way the loop is left, the destructor sets it back.
class FilledLength {
public:
    explicit FilledLength(Vec<u8>& buf) : buf_(&buf), filled_(buf.len()) {}
    FilledLength(const FilledLength&) = delete;
    FilledLength& operator=(const FilledLength&) = delete;
    ~FilledLength() { buf_->set_len(filled_); }

    Vec<u8>& buf() { return *buf_; }
    usize filled() const { return filled_; }
    // The caller checks `n` against the offered room first, because the destructor passes the sum
    // to `set_len` as it is.
    void advance(usize n) { filled_ += n; }

private:
    Vec<u8>* buf_;
    usize filled_;
};

}  // namespace

Result<usize> default_read_to_end(Read& reader, Vec<u8>& buf) {
    FilledLength g(buf);
    const usize start = g.filled();
    const Initializer init = reader.initializer();
    for (;;) {
        // True on the first pass too, since the guard starts at the vector's length; spare
        // capacity is therefore put to use before any read.
        if (g.filled() == buf.len()) {
            // The working area is used up: expose the whole (grown) capacity.
            buf.reserve(READ_TO_END_RESERVATION);
            buf.set_len(buf.capacity());
            // Only the newly exposed tail is prepared. After a partial read the rest of it is
            // offered again without a second pass.
            init.initialize(Slice<u8>(buf.data() + g.filled(), buf.len() - g.filled()));
        }
        const Slice<u8> unfilled(buf.data() + g.filled(), buf.len() - g.filled());
        Result<usize> r = detail::retry_interrupted([&] { return reader.read(unfilled); });
        if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
        const usize n = r.value();
        // Bytes held before the call are not counted: starting with 10 and ending with 64 filled
        // returns 54.
        if (n == 0) return Ok(g.filled() - start);
        // Must come before `advance`: a larger count would make the guard set a length beyond the
        // bytes the vector has room for.
        if (n > unfilled.len()) [[unlikely]]
            detail::transfer_exceeds_buffer();
        g.advance(n);
    }
}

Result<Unit> default_read_exact(Read& reader, Slice<u8> buf) {
    while (!buf.is_empty()) {
        Result<usize> r = detail::retry_interrupted([&] { return reader.read(buf); });
        if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
        const usize n = r.value();
        // `buf` is not empty inside the loop, so a count of 0 can only mean the end of the stream.
        // An empty request succeeds without calling the reader.
        if (n == 0) return Err(unexpected_eof());
        if (n > buf.len()) [[unlikely]]
            detail::transfer_exceeds_buffer();
        buf = buf.slice_unchecked(n, buf.len());
    }
    return Ok();
}

Result<usize> default_read_vectored(Read& reader, Slice<IoSliceMut> bufs) {
    // Empty buffers are skipped because reading into one returns 0, which a caller would take for
    // the end of the stream.
    for (const IoSliceMut& b : bufs)
        if (!b.is_empty()) return reader.read(b.as_mut_slice());
    // With no room anywhere the reader is still called once, so the result, error or not, is its
    // own.
    return reader.read(Slice<u8>());
}

Result<usize> default_read_until(BufRead& reader, u8 delimiter, Vec<u8>& buf) {
    usize total = 0;
    for (;;) {
        Result<Slice<const u8>> filled = detail::retry_interrupted([&] { return reader.fill_buf(); });
        if (filled.is_err()) return Err(static_cast<Error&&>(filled.error()));
        const Slice<const u8> available = filled.value();
        const Option<usize> found = sys::unix::memchr(delimiter, available);
        // The delimiter counts as used: found at index 2, it makes 3 bytes. Without a match the
        // whole view is taken and the loop refills.
        const usize used = found.is_some() ? found.value() + 1 : available.len();
        // Copy before `consume`, since the view is valid only until the next call on the reader.
        buf.extend_from_slice(available.slice_unchecked(0, used));
        reader.consume(used);
        total += used;
        // `used` is 0 only for an empty view, which marks the end of the stream; a match makes it
        // at least 1.
        if (found.is_some() || used == 0) return Ok(total);
    }
}

Result<usize> AppendToString::finish(Result<usize>&& appended) {
    const Vec<u8>& all = *bytes_;
    // Only the bytes after `keep_` are checked, as those before it were already in the string.
    if (text::run_utf8_validation(all.data() + keep_, all.len() - keep_).is_err()) {
        // The destructor cuts the string back.
        if (appended.is_err()) return static_cast<Result<usize>&&>(appended);
        return Err(invalid_utf8());
    }
    // Moving the mark to the end leaves the destructor nothing to cut. A failed append gets here
    // too, so valid text read before the error stays in the string.
    keep_ = all.len();
    return static_cast<Result<usize>&&>(appended);
}

Result<usize> Read::read_vectored(Slice<IoSliceMut> bufs) { return default_read_vectored(*this, bufs); }
Result<usize> Read::read_to_end(Vec<u8>& buf) { return default_read_to_end(*this, buf); }
Result<usize> Read::read_to_string(String& buf) {
    // Goes through the virtual `read_to_end`, so a reader that overrides it has its own version
    // used here as well.
    return append_to_string(buf, [&](Vec<u8>& bytes) { return read_to_end(bytes); });
}
Result<Unit> Read::read_exact(Slice<u8> buf) { return default_read_exact(*this, buf); }

Result<usize> BufRead::read_until(u8 delimiter, Vec<u8>& buf) { return default_read_until(*this, delimiter, buf); }
Result<usize> BufRead::read_line(String& buf) {
    return append_to_string(buf, [&](Vec<u8>& bytes) { return read_until(u8{'\n'}, bytes); });
}

}  // namespace quon::io

namespace quon::fmt {

Result Impl<io::Initializer, Debug>::fmt(const io::Initializer& i, Formatter& f) {
    const bool zeroing = i.should_initialize();
    return f.debug_tuple("Initializer").field(zeroing).finish();
}

}  // namespace quon::fmt
