// The trivial streams: `Empty` (always at its end), `Repeat` (an endless run
// of one byte) and `Sink` (swallows everything).
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/slice/slice.hpp"
#include "hosted/io/read.hpp"
#include "hosted/io/write.hpp"

namespace quon::io {

// Every read returns 0; the buffer is always empty.
class Empty final : public BufRead {
public:
    Result<usize> read(Slice<u8>) override { return Ok(usize{0}); }
    Initializer initializer() const override { return Initializer::nop(); }
    Result<Slice<const u8>> fill_buf() override { return Ok(Slice<const u8>()); }
    void consume(usize) override {}
};

// Every read fills its whole buffer with the byte.
class Repeat final : public Read {
public:
    explicit Repeat(u8 byte) : byte_(byte) {}

    Result<usize> read(Slice<u8> buf) override;
    Result<usize> read_vectored(Slice<IoSliceMut> bufs) override;
    bool is_read_vectored() const override { return true; }
    Initializer initializer() const override { return Initializer::nop(); }

private:
    u8 byte_;
};

// Every write takes all its bytes and drops them.
class Sink final : public Write {
public:
    Result<usize> write(Slice<const u8> bytes) override { return Ok(bytes.len()); }
    Result<usize> write_vectored(Slice<const IoSlice> bufs) override;
    bool is_write_vectored() const override { return true; }
    Result<Unit> flush() override { return Ok(); }
};

inline Empty empty() { return Empty(); }
inline Repeat repeat(u8 byte) { return Repeat(byte); }
inline Sink sink() { return Sink(); }

}  // namespace quon::io

namespace quon::fmt {

// "Empty { .. }", "Repeat { .. }", "Sink { .. }", padded like any text.
template <>
struct Impl<io::Empty, Debug> {
    static Result fmt(const io::Empty& e, Formatter& f);
};
template <>
struct Impl<io::Repeat, Debug> {
    static Result fmt(const io::Repeat& r, Formatter& f);
};
template <>
struct Impl<io::Sink, Debug> {
    static Result fmt(const io::Sink& s, Formatter& f);
};

}  // namespace quon::fmt
