// `LineWriter`: a buffered writer that sends every completed line to its
// inner writer promptly and keeps only the unfinished last line buffered.
//
// It holds one `BufWriter`; every write goes through `LineWriterShim`, which
// adds the line rules (see linewritershim.hpp, also for vectored writes over
// an inner writer that is not vectored). With capacity 0 nothing is ever
// buffered: each write goes straight to the inner writer. The destructor
// writes out the buffered tail, as the `BufWriter`'s does.
#pragma once

#include <type_traits>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/formatter.hpp"
#include "base/slice/slice.hpp"
#include "hosted/io/buffered/bufwriter.hpp"
#include "hosted/io/buffered/linewritershim.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/io_slice.hpp"
#include "hosted/io/write.hpp"

namespace quon::io {

// The buffer size of a `LineWriter` made without an explicit capacity.
inline constexpr usize LINE_WRITER_CAPACITY = 1024;

template <class W>
    requires std::is_base_of_v<Write, W>
class LineWriter final : public Write {
public:
    // A buffer of `LINE_WRITER_CAPACITY` (1024) bytes.
    explicit LineWriter(W inner) : inner_(BufWriter<W>::with_capacity(LINE_WRITER_CAPACITY, static_cast<W&&>(inner))) {}
    static LineWriter with_capacity(usize capacity, W inner) {
        return LineWriter(BufWriter<W>::with_capacity(capacity, static_cast<W&&>(inner)));
    }

    LineWriter(LineWriter&&) = default;
    // Makes this writer's final flush first, then takes over `other`.
    LineWriter& operator=(LineWriter&&) = default;

    const W& get_ref() const { return inner_.get_ref(); }
    // Writing to it directly goes around the buffered tail.
    W& get_mut() { return inner_.get_mut(); }
    // The bytes buffered and not yet written.
    Slice<const u8> buffer() const { return inner_.buffer(); }
    usize capacity() const { return inner_.capacity(); }

    Result<usize> write(Slice<const u8> bytes) override { return LineWriterShim(inner_).write(bytes); }
    Result<usize> write_vectored(Slice<const IoSlice> bufs) override {
        return LineWriterShim(inner_).write_vectored(bufs);
    }
    bool is_write_vectored() const override { return inner_.is_write_vectored(); }
    Result<Unit> flush() override { return inner_.flush(); }
    Result<Unit> write_all(Slice<const u8> bytes) override { return LineWriterShim(inner_).write_all(bytes); }

private:
    explicit LineWriter(BufWriter<W>&& inner) : inner_(static_cast<BufWriter<W>&&>(inner)) {}

    BufWriter<W> inner_;
};

}  // namespace quon::io

namespace quon::fmt {

// "LineWriter { .. }", padded like any text.
template <class W>
struct Impl<io::LineWriter<W>, Debug> {
    static Result fmt(const io::LineWriter<W>&, Formatter& f) { return f.pad("LineWriter { .. }"); }
};

}  // namespace quon::fmt
