// `BufWriter`: a writer that collects small writes in a buffer and hands
// them to its inner writer in large pieces.
//
// The buffer is a byte vector whose capacity is fixed when the writer is
// made; buffering never grows it. A write that would overflow it first
// writes the buffer out; a write at least as long as the capacity bypasses
// it and goes to the inner writer in one call. The destructor writes out
// what is left, ignoring errors.
//
// The `panicked` flag is set before each call into the inner writer and
// cleared after it returns, so it stays set when that call throws. The
// destructor then writes nothing: the inner writer may have taken part of
// the buffer before throwing, and writing it again would duplicate data. An
// exception thrown by the inner writer during the destructor's own flush
// ends the program, as any exception leaving a destructor does.
//
// Shape: `BufWriterBase` holds the buffer and the flag and implements every
// operation, compiled once in the library; it reaches the inner writer
// through one virtual accessor. `BufWriter<W>` stores the (optional) inner
// writer and makes the final flush. The line-writing view `LineWriterShim`
// works on any `BufWriterBase`, so it is compiled once as well.
#pragma once

#include <type_traits>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/formatter.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/io/buffered/default_capacity.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/io_slice.hpp"
#include "hosted/io/write.hpp"

namespace quon::io {

// Writing out a buffer from the front, one inner call at a time. Counts the
// bytes written; when the guard ends (normally, by an error return or by an
// exception) it removes them from the front of the buffer and moves the rest
// down, so the buffer then holds exactly the bytes not yet written.
class BufGuard {
public:
    explicit BufGuard(Vec<u8>& buffer) : buffer_(&buffer), written_(0) {}
    BufGuard(const BufGuard&) = delete;
    BufGuard& operator=(const BufGuard&) = delete;
    ~BufGuard();

    // The bytes not yet written.
    Slice<const u8> remaining() const {
        return Slice<const u8>(buffer_->data() + written_, buffer_->len() - written_);
    }
    // Records `n` more bytes as written; `n` is at most `remaining().len()`.
    void consume(usize n) { written_ += n; }
    bool done() const { return written_ >= buffer_->len(); }

private:
    Vec<u8>* buffer_;
    usize written_;
};

class BufWriterBase : public Write {
public:
    Result<usize> write(Slice<const u8> bytes) override;
    Result<usize> write_vectored(Slice<const IoSlice> bufs) override;
    // Writes out the buffer, then flushes the inner writer.
    Result<Unit> flush() override;
    Result<Unit> write_all(Slice<const u8> bytes) override;

    // Writes out the whole buffer, retrying `Interrupted`. An inner write of
    // 0 bytes ends it with `WriteZero` "failed to write the buffered data";
    // after any error the buffer holds exactly the bytes not written.
    Result<Unit> flush_buf();
    // Copies the first min(spare capacity, `bytes.len()`) bytes into the
    // buffer and returns that count (possibly 0). Never calls the inner writer.
    [[nodiscard]] usize fill_spare(Slice<const u8> bytes);

    // The bytes buffered and not yet written.
    Slice<const u8> buffer() const { return buf_.as_slice(); }
    usize capacity() const { return buf_.capacity(); }
    // The inner writer. A writer whose inner writer is gone (moved from)
    // panics with "called `Option::unwrap()` on a `None` value".
    Write& inner_writer();

protected:
    explicit BufWriterBase(usize capacity) : buf_(Vec<u8>::with_capacity(capacity)), panicked_(false) {}
    BufWriterBase(BufWriterBase&& other) noexcept
        : buf_(static_cast<Vec<u8>&&>(other.buf_)), panicked_(other.panicked_) {}
    BufWriterBase& operator=(BufWriterBase&& other) noexcept {
        buf_ = static_cast<Vec<u8>&&>(other.buf_);
        panicked_ = other.panicked_;
        return *this;
    }
    ~BufWriterBase() = default;

    // The final flush of an owner that is going away: unless the inner
    // writer is gone or a call into it threw, writes out the buffer and
    // ignores the outcome. Called by the derived destructor, while the inner
    // writer still exists.
    void flush_before_drop();

private:
    // The inner writer, or null when there is none.
    virtual Write* inner_or_null() = 0;

    // Capacity fixed at construction; the length never exceeds it.
    Vec<u8> buf_;
    // True exactly while a call into the inner writer is in progress, and
    // left true when that call throws.
    bool panicked_;
};

template <class W>
    requires std::is_base_of_v<Write, W>
class BufWriter final : public BufWriterBase {
public:
    // A buffer of `DEFAULT_BUF_SIZE` (8192) bytes.
    explicit BufWriter(W inner) : BufWriter(DEFAULT_BUF_SIZE, static_cast<W&&>(inner), Tag{}) {}
    // A buffer of exactly `capacity` bytes; with 0, every write goes to the
    // inner writer directly.
    static BufWriter with_capacity(usize capacity, W inner) {
        return BufWriter(capacity, static_cast<W&&>(inner), Tag{});
    }

    // Takes over the buffer, the flag and the inner writer; `other` is left
    // without an inner writer and writes nothing when it dies.
    BufWriter(BufWriter&& other) noexcept(std::is_nothrow_move_constructible_v<W>)
        : BufWriterBase(static_cast<BufWriterBase&&>(other)), inner_(static_cast<Option<W>&&>(other.inner_)) {
        other.inner_ = None;
    }
    // Makes this writer's final flush first, then takes over `other`.
    BufWriter& operator=(BufWriter&& other) {
        if (this != &other) {
            flush_before_drop();
            BufWriterBase::operator=(static_cast<BufWriterBase&&>(other));
            inner_ = static_cast<Option<W>&&>(other.inner_);
            other.inner_ = None;
        }
        return *this;
    }
    ~BufWriter() { flush_before_drop(); }

    // The inner writer; panics as `inner_writer` does when it is gone.
    const W& get_ref() const { return inner_.unwrap(); }
    // Writing to it directly goes around the buffered bytes.
    W& get_mut() {
        (void)inner_writer();  // the absent case panics there
        return inner_.value();
    }

    bool is_write_vectored() const override { return get_ref().is_write_vectored(); }

private:
    struct Tag {};
    BufWriter(usize capacity, W&& inner, Tag) : BufWriterBase(capacity), inner_(Some(static_cast<W&&>(inner))) {}

    Write* inner_or_null() override { return inner_.is_some() ? &inner_.value() : nullptr; }

    Option<W> inner_;
};

}  // namespace quon::io

namespace quon::fmt {

// "BufWriter { .. }", padded like any text.
template <class W>
struct Impl<io::BufWriter<W>, Debug> {
    static Result fmt(const io::BufWriter<W>&, Formatter& f) { return f.pad("BufWriter { .. }"); }
};

}  // namespace quon::fmt
