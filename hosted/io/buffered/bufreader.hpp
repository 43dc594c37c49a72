// `BufReader`: a reader that fetches from its inner reader in large pieces
// and hands them out in whatever sizes its callers ask for.
//
// The buffer is one block of fixed capacity, allocated once when the reader
// is made and never reallocated. It is zeroed at that point only if the inner
// reader's initializer asks for it; a reader over a descriptor, which only
// ever writes into what it is given, gets uninitialised memory, and the
// buffered reader passes the same initializer on to its own callers.
//
// Shape: `ReadBuffer` holds the buffer and every algorithm, compiled once in
// the library and driven through the `Read` interface of the inner reader;
// `BufReader<R>` only stores the inner reader next to it and forwards. A
// program instantiating the template for its own reader type gets a handful
// of one-line functions, not another copy of the refill and copy logic.
#pragma once

#include <type_traits>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/formatter.hpp"
#include "base/slice/slice.hpp"
#include "heap/raw_vec/raw_vec.hpp"
#include "hosted/io/buffered/default_capacity.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/io_slice.hpp"
#include "hosted/io/read.hpp"

namespace quon::io {

// The fixed buffer of a buffered reader, with its read position.
//
// Invariant: pos <= filled <= capacity; the buffered bytes are
// buffer[pos..filled]. A moved-from buffer has capacity 0 and holds nothing.
class ReadBuffer {
public:
    // `capacity` bytes, zeroed when `init` is the zeroing initializer.
    ReadBuffer(usize capacity, Initializer init);
    ReadBuffer(ReadBuffer&& other) noexcept;
    ReadBuffer& operator=(ReadBuffer&& other) noexcept;
    ReadBuffer(const ReadBuffer&) = delete;
    ReadBuffer& operator=(const ReadBuffer&) = delete;

    usize capacity() const { return buf_.capacity(); }
    // The buffered bytes not yet handed out.
    Slice<const u8> buffer() const { return Slice<const u8>(buf_.ptr() + pos_, filled_ - pos_); }

    // The buffered bytes; when none are left, first one `read` of the inner
    // reader into the whole buffer. An error (also `Interrupted`, which the
    // callers' loops retry) is returned as it is and leaves the buffer
    // empty. Empty only at the end of the stream (or with capacity 0).
    Result<Slice<const u8>> fill_buf(Read& inner);
    // Marks `n` buffered bytes as used, at most all of them.
    void consume(usize n) { pos_ = n < filled_ - pos_ ? pos_ + n : filled_; }
    // Into `dest`. With nothing buffered and `dest` at least as long as the
    // capacity, the inner reader reads straight into `dest`; otherwise the
    // bytes come from the buffer, refilled first when empty.
    Result<usize> read(Read& inner, Slice<u8> dest);
    // The same rule with the total length of `bufs`; the buffered bytes are
    // copied into the buffers in order until they run out.
    Result<usize> read_vectored(Read& inner, Slice<IoSliceMut> bufs);

private:
    void discard() { pos_ = filled_ = 0; }

    RawVec<u8> buf_;
    usize pos_;     // next byte to hand out
    usize filled_;  // end of the valid bytes
};

template <class R>
    requires std::is_base_of_v<Read, R>
class BufReader final : public BufRead {
public:
    // A buffer of `DEFAULT_BUF_SIZE` (8192) bytes.
    explicit BufReader(R inner) : BufReader(DEFAULT_BUF_SIZE, static_cast<R&&>(inner), Tag{}) {}
    // A buffer of exactly `capacity` bytes; 0 makes every read go to `inner`.
    static BufReader with_capacity(usize capacity, R inner) {
        return BufReader(capacity, static_cast<R&&>(inner), Tag{});
    }

    BufReader(BufReader&&) = default;
    BufReader& operator=(BufReader&&) = default;

    const R& get_ref() const { return inner_; }
    // Reading from the inner reader directly skips what is buffered here.
    R& get_mut() { return inner_; }
    // The inner reader; the buffered bytes are lost.
    R into_inner() && { return static_cast<R&&>(inner_); }
    // The buffered bytes not yet read.
    Slice<const u8> buffer() const { return buf_.buffer(); }
    usize capacity() const { return buf_.capacity(); }

    Result<usize> read(Slice<u8> dest) override { return buf_.read(inner_, dest); }
    Result<usize> read_vectored(Slice<IoSliceMut> bufs) override { return buf_.read_vectored(inner_, bufs); }
    bool is_read_vectored() const override { return inner_.is_read_vectored(); }
    Initializer initializer() const override { return inner_.initializer(); }

    Result<Slice<const u8>> fill_buf() override { return buf_.fill_buf(inner_); }
    void consume(usize n) override { buf_.consume(n); }

private:
    struct Tag {};
    // The inner reader is in place before the buffer asks it how to
    // initialise memory: `inner_` is declared first.
    BufReader(usize capacity, R&& inner, Tag) : inner_(static_cast<R&&>(inner)), buf_(capacity, inner_.initializer()) {}

    R inner_;
    ReadBuffer buf_;
};

}  // namespace quon::io

namespace quon::fmt {

// "BufReader { .. }", padded like any text.
template <class R>
struct Impl<io::BufReader<R>, Debug> {
    static Result fmt(const io::BufReader<R>&, Formatter& f) { return f.pad("BufReader { .. }"); }
};

}  // namespace quon::fmt
