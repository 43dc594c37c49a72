// `LineWriterShim`: the line rules laid over a `BufWriter`.
//
// Every completed line goes to the inner writer promptly; only the
// unfinished tail after the last newline waits in the buffer. A write makes
// at most one call to the inner writer for new data, as a `write` should; a
// buffered completed line (left by an earlier partial write) is written out
// before new text is buffered behind it.
//
// The shim owns nothing: it is made for each operation over the
// `BufWriter` of a `LineWriter` (or of the standard output stream) and
// dropped afterwards.
//
// The direct calls the shim makes into the inner writer do not set the
// writer's `panicked` flag: each is made with the buffer empty, so there is
// nothing the final flush could write twice.
//
// Vectored writes over an inner writer that is not vectored go the way of
// any writer without a real vectored form: the first non-empty buffer is
// written with `write` (or an empty write when all are empty), so the line
// rules apply to that buffer alone and the caller's loop sends the rest.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "hosted/io/buffered/bufwriter.hpp"
#include "hosted/io/error.hpp"
#include "hosted/io/io_slice.hpp"
#include "hosted/io/write.hpp"

namespace quon::io {

class LineWriterShim final : public Write {
public:
    explicit LineWriterShim(BufWriterBase& buffer) : buffer_(&buffer) {}

    // Writes everything up to and including the last newline of `bytes`
    // with one inner call (after writing out the buffer), then buffers what
    // of the rest fits. When the inner writer takes only part of the lines,
    // the rest of them is buffered as far as it fits, never the unfinished
    // last line. Without a newline the bytes are buffered (after writing out
    // a buffered completed line). Returns the bytes written plus buffered;
    // after an inner error or a 0 nothing new is buffered.
    Result<usize> write(Slice<const u8> bytes) override;
    // The same over buffers: the buffers up to the last one holding a
    // newline go to the inner writer in one vectored call; the later ones
    // are buffered only when that call took everything offered.
    Result<usize> write_vectored(Slice<const IoSlice> bufs) override;
    bool is_write_vectored() const override { return buffer_->is_write_vectored(); }
    // The `BufWriter`'s flush.
    Result<Unit> flush() override { return buffer_->flush(); }
    // All the completed lines reach the inner writer, merged with what is
    // buffered into one write when there is something; the tail is buffered.
    Result<Unit> write_all(Slice<const u8> bytes) override;

private:
    // Writes out the buffer when its last byte is a newline.
    Result<Unit> flush_if_completed_line();

    BufWriterBase* buffer_;
};

}  // namespace quon::io
