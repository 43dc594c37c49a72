// `Cursor`: a byte vector with a position, readable, seekable and writable.
//
// Writing at the position overwrites the bytes there and appends what goes
// past the end; a position beyond the end is first reached by zero bytes.
// Reading and `fill_buf` see the bytes from the position to the end (none
// when the position is past it). Nothing here fails except a seek to a
// negative or overflowing position.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/io/read.hpp"
#include "hosted/io/seek.hpp"
#include "hosted/io/write.hpp"

namespace quon::io {

namespace detail {
// The operations proper, shared by every cursor type.
Slice<const u8> cursor_remaining(const Vec<u8>& vec, u64 pos);
usize cursor_read(const Vec<u8>& vec, u64& pos, Slice<u8> buf);
Result<u64> cursor_seek(usize len, u64& pos, SeekFrom target);
usize cursor_write(Vec<u8>& vec, u64& pos, Slice<const u8> bytes);
usize cursor_write_vectored(Vec<u8>& vec, u64& pos, Slice<const IoSlice> bufs);
}  // namespace detail

// `V` is `Vec<u8>` (the cursor owns the vector) or `Vec<u8>&` (it works on
// the caller's, which must outlive it).
template <class V>
class Cursor final : public BufRead, public Seek, public Write {
public:
    explicit Cursor(V inner) : inner_(static_cast<V&&>(inner)), pos_(0) {}

    u64 position() const { return pos_; }
    void set_position(u64 pos) { pos_ = pos; }
    const Vec<u8>& get_ref() const { return inner_; }
    Vec<u8>& get_mut() { return inner_; }
    V into_inner() && { return static_cast<V&&>(inner_); }

    Result<usize> read(Slice<u8> buf) override { return Ok(detail::cursor_read(inner_, pos_, buf)); }
    Initializer initializer() const override { return Initializer::nop(); }
    Result<Slice<const u8>> fill_buf() override { return Ok(detail::cursor_remaining(inner_, pos_)); }
    void consume(usize n) override {
        const usize left = detail::cursor_remaining(inner_, pos_).len();
        pos_ += n < left ? n : left;
    }

    Result<u64> seek(SeekFrom target) override { return detail::cursor_seek(inner_.len(), pos_, target); }

    Result<usize> write(Slice<const u8> bytes) override { return Ok(detail::cursor_write(inner_, pos_, bytes)); }
    Result<usize> write_vectored(Slice<const IoSlice> bufs) override {
        return Ok(detail::cursor_write_vectored(inner_, pos_, bufs));
    }
    bool is_write_vectored() const override { return true; }
    Result<Unit> flush() override { return Ok(); }

private:
    V inner_;
    u64 pos_;
};

Cursor(Vec<u8>&) -> Cursor<Vec<u8>&>;
Cursor(Vec<u8>&&) -> Cursor<Vec<u8>>;

}  // namespace quon::io
