// The reader interfaces `Read` and `BufRead`, the `Initializer` flag, and the
// provided bodies every reader inherits unless it overrides them. Why the
// interfaces are abstract classes is told in `hosted/io/mod.hpp`.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/slice/slice.hpp"
#include "heap/string/string.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/io_slice.hpp"

namespace quon::io {

// Whether memory handed to a reader's `read` must be zeroed first. A reader
// that only ever writes into the buffer it is given (a descriptor, a cursor)
// declares `nop` and spares its callers the zeroing; every other reader gets
// the default, `zeroing`, and never sees bytes it did not put there itself.
class Initializer {
public:
    static constexpr Initializer zeroing() { return Initializer(true); }
    static constexpr Initializer nop() { return Initializer(false); }

    constexpr bool should_initialize() const { return zero_; }
    // Zeroes `buf` unless this is the no-op initializer.
    void initialize(Slice<u8> buf) const {
        if (zero_ && !buf.is_empty()) mem::fill(buf.data(), 0, buf.len());
    }

    friend constexpr bool operator==(Initializer a, Initializer b) { return a.zero_ == b.zero_; }

private:
    explicit constexpr Initializer(bool zero) : zero_(zero) {}

    bool zero_;
};

// A source of bytes. Slots, in order: read (required), read_vectored,
// is_read_vectored, initializer, read_to_end, read_to_string, read_exact.
class Read {
public:
    // Reads some bytes into `buf` and returns how many; 0 means the end of
    // the stream (or an empty `buf`). Never returns more than `buf.len()`.
    virtual Result<usize> read(Slice<u8> buf) = 0;

    // Reads into the buffers in order; returns the total. Default: `read`
    // into the first non-empty buffer.
    virtual Result<usize> read_vectored(Slice<IoSliceMut> bufs);
    // Whether `read_vectored` does better than the default.
    virtual bool is_read_vectored() const { return false; }
    // Default: zeroing.
    virtual Initializer initializer() const { return Initializer::zeroing(); }

    // Appends everything up to the end of the stream to `buf`; returns the
    // number of bytes appended. Bytes read before an error stay in `buf`.
    virtual Result<usize> read_to_end(Vec<u8>& buf);
    // As `read_to_end`, into a string. When the appended bytes are not
    // UTF-8, `buf` is cut back to what it was and the result is the read's
    // error, or else `InvalidData` "stream did not contain valid UTF-8".
    virtual Result<usize> read_to_string(String& buf);
    // Fills `buf` completely; an early end of the stream is `UnexpectedEof`
    // "failed to fill whole buffer" (the bytes read so far stay in `buf`).
    virtual Result<Unit> read_exact(Slice<u8> buf);

protected:
    Read() = default;
    Read(const Read&) = default;
    Read& operator=(const Read&) = default;
    ~Read() = default;
};

// A reader with an internal buffer. Slots after those of `Read`: fill_buf
// (required), consume (required), read_until, read_line.
class BufRead : public Read {
public:
    // The buffered bytes, refilled from the source when none are left; empty
    // only at the end of the stream. The view lives until the next call on
    // this reader.
    virtual Result<Slice<const u8>> fill_buf() = 0;
    // Marks `n` buffered bytes as used; `n` is clamped to what is buffered.
    virtual void consume(usize n) = 0;

    // Appends bytes to `buf` up to and including the first `delimiter` or
    // up to the end of the stream; returns how many were appended. Bytes
    // appended before an error stay in `buf`.
    virtual Result<usize> read_until(u8 delimiter, Vec<u8>& buf);
    // As `read_until` with the newline, into a string, with the UTF-8 rule
    // of `read_to_string`.
    virtual Result<usize> read_line(String& buf);

protected:
    BufRead() = default;
    BufRead(const BufRead&) = default;
    BufRead& operator=(const BufRead&) = default;
    ~BufRead() = default;
};

// The provided bodies, for implementations that override a slot and still
// want the common algorithm for part of it.

// Grows `buf` by at least 32 bytes whenever it is full and reads into the
// unfilled tail until the end of the stream. On every exit (success, error,
// or an exception thrown by the reader) the vector's length is the number of
// bytes actually filled. A reader that reports more bytes than it was
// offered panics with "assertion failed: n <= buf.len()".
Result<usize> default_read_to_end(Read& reader, Vec<u8>& buf);
Result<Unit> default_read_exact(Read& reader, Slice<u8> buf);
Result<usize> default_read_vectored(Read& reader, Slice<IoSliceMut> bufs);
Result<usize> default_read_until(BufRead& reader, u8 delimiter, Vec<u8>& buf);

// Appends to a string through its byte vector and keeps it UTF-8 whatever
// happens. While the guard lives the string may hold bytes that are not yet
// validated; `finish` validates the appended bytes and keeps them only when
// they are UTF-8. If the guard dies without a successful `finish` (also when
// the appending code throws) the string is cut back to its old length.
class AppendToString {
public:
    explicit AppendToString(String& target) : bytes_(&target.as_mut_vec()), keep_(target.len()) {}
    AppendToString(const AppendToString&) = delete;
    AppendToString& operator=(const AppendToString&) = delete;
    ~AppendToString() { bytes_->truncate(keep_); }

    Vec<u8>& bytes() { return *bytes_; }
    // The outcome of the append: `appended` unchanged when the new bytes are
    // UTF-8 (they are kept), else the string is cut back and the result is
    // the append's error, or the `InvalidData` error when it succeeded.
    Result<usize> finish(Result<usize>&& appended);

private:
    Vec<u8>* bytes_;
    usize keep_;  // the length the string is cut back to when the guard dies
};

// Runs `append(bytes)` on the string's byte vector under the guard above.
template <class F>
Result<usize> append_to_string(String& target, F&& append) {
    AppendToString guard(target);
    return guard.finish(append(guard.bytes()));
}

}  // namespace quon::io

namespace quon::fmt {

// `Initializer(true)` for zeroing, `Initializer(false)` for no-op.
template <>
struct Impl<io::Initializer, Debug> {
    static Result fmt(const io::Initializer& i, Formatter& f);
};

}  // namespace quon::fmt
