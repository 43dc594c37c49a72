// The writer interface `Write` and its provided bodies: complete writes,
// plain and vectored, and formatted writes through the formatting engine.
// Why the interfaces are abstract classes is told in `hosted/io/mod.hpp`.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/arguments.hpp"
#include "base/fmt/write.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/io_slice.hpp"

namespace quon::io {

// A sink of bytes. Slots, in order: write (required), write_vectored,
// is_write_vectored, flush (required), write_all, write_all_vectored,
// write_fmt.
class Write {
public:
    // Writes some prefix of `bytes` and returns its length (at most
    // `bytes.len()`).
    virtual Result<usize> write(Slice<const u8> bytes) = 0;
    // Writes from the buffers in order and returns the total count.
    // Default: `write` of the first non-empty buffer.
    virtual Result<usize> write_vectored(Slice<const IoSlice> bufs);
    // Whether `write_vectored` does better than the default.
    virtual bool is_write_vectored() const { return false; }
    // Pushes buffered bytes on to their destination.
    virtual Result<Unit> flush() = 0;

    // Writes all of `bytes`. A `write` of 0 bytes ends it with `WriteZero`
    // "failed to write whole buffer"; nothing is written for empty `bytes`.
    virtual Result<Unit> write_all(Slice<const u8> bytes);
    // Writes all bytes of all buffers. The buffers in the caller's list are
    // advanced in place as bytes go out, so after an error they show what
    // was not written. A list of empty buffers makes no call.
    virtual Result<Unit> write_all_vectored(Slice<IoSlice> bufs);
    // Formats `arguments` and writes each piece with `write_all`. An I/O
    // error ends the formatting and is returned; a formatting function that
    // fails on its own gives `Other` "formatter error".
    virtual Result<Unit> write_fmt(const fmt::Arguments& arguments);

protected:
    Write() = default;
    Write(const Write&) = default;
    Write& operator=(const Write&) = default;
    ~Write() = default;
};

// The provided bodies, for implementations that override a slot and still
// want the common algorithm for part of it.
Result<usize> default_write_vectored(Write& writer, Slice<const IoSlice> bufs);
Result<Unit> default_write_all(Write& writer, Slice<const u8> bytes);
Result<Unit> default_write_all_vectored(Write& writer, Slice<IoSlice> bufs);
Result<Unit> default_write_fmt(Write& writer, const fmt::Arguments& arguments);

// The sink `write_fmt` formats into: every piece of text goes to the
// writer's `write_all`. It holds at most one I/O error, the latest: a
// failure replaces (and drops) any error stored before.
class FmtAdapter final : public fmt::Write {
public:
    explicit FmtAdapter(io::Write& inner) : inner_(&inner) {}

    fmt::Result write_str(str text) override;

    // The stored error, taken out; none when every write succeeded.
    Option<Error> take_error() {
        Option<Error> taken = static_cast<Option<Error>&&>(error_);
        error_ = None;
        return taken;
    }

private:
    io::Write* inner_;
    Option<Error> error_;
};

}  // namespace quon::io
