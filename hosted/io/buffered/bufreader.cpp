// The buffer and algorithms of `BufReader`.
#include "hosted/io/buffered/bufreader.hpp"

#include "hosted/io/buffered/total_length.hpp"
#include "hosted/io/loop.hpp"

namespace quon::io {

namespace {

// Copies `n` bytes; `n` may be 0 with either pointer null.
void copy_bytes(u8* dst, const u8* src, usize n) {
    if (n != 0) mem::copy(dst, src, n);
}

}  // namespace

ReadBuffer::ReadBuffer(usize capacity, Initializer init)
    : buf_(init.should_initialize() ? RawVec<u8>::with_capacity_zeroed(capacity) : RawVec<u8>::with_capacity(capacity)),
      pos_(0),
      filled_(0) {}

ReadBuffer::ReadBuffer(ReadBuffer&& other) noexcept
    : buf_(static_cast<RawVec<u8>&&>(other.buf_)), pos_(other.pos_), filled_(other.filled_) {
    // The positions must fall to 0 along with the storage, or the moved-from `buffer()` would
    // describe bytes it no longer owns.
    other.discard();
}

ReadBuffer& ReadBuffer::operator=(ReadBuffer&& other) noexcept {
    // Without this test, self-assignment would reach `discard()` and lose the buffered bytes.
    if (this != &other) {
        buf_ = static_cast<RawVec<u8>&&>(other.buf_);
        pos_ = other.pos_;
        filled_ = other.filled_;
        other.discard();
    }
    return *this;
}

Result<Slice<const u8>> ReadBuffer::fill_buf(Read& inner) {
    if (pos_ >= filled_) {
        Result<usize> r = inner.read(Slice<u8>(buf_.ptr(), buf_.capacity()));
        if (r.is_err()) return Err(static_cast<Error&&>(r.error()));
        // A reader claiming more than the buffer holds would put `filled`
        // past its end.
        if (r.value() > buf_.capacity()) [[unlikely]]
            detail::transfer_exceeds_buffer();
        // The positions change only after a successful read, so an error leaves the buffer empty
        // and a retry reads again.
        filled_ = r.value();
        pos_ = 0;
    }
    return Ok(buffer());
}

Result<usize> ReadBuffer::read(Read& inner, Slice<u8> dest) {
    // The buffer may be bypassed only when empty, or newer bytes would overtake the buffered ones.
    // With capacity 8192 and nothing buffered, a `dest` of 10000 is read directly, while one of
    // 100 causes a refill and takes at most 100 bytes of it.
    if (pos_ == filled_ && dest.len() >= buf_.capacity()) {
        discard();
        return inner.read(dest);
    }
    Result<Slice<const u8>> filled = fill_buf(inner);
    if (filled.is_err()) return Err(static_cast<Error&&>(filled.error()));
    const Slice<const u8> available = filled.value();
    // With 3 bytes buffered and a `dest` of 10 this returns 3: a short count does not mean the end
    // of the stream.
    const usize n = available.len() < dest.len() ? available.len() : dest.len();
    copy_bytes(dest.data(), available.data(), n);
    consume(n);
    return Ok(n);
}

Result<usize> ReadBuffer::read_vectored(Read& inner, Slice<IoSliceMut> bufs) {
    if (pos_ == filled_ && detail::total_length(bufs) >= buf_.capacity()) {
        discard();
        return inner.read_vectored(bufs);
    }
    Result<Slice<const u8>> filled = fill_buf(inner);
    if (filled.is_err()) return Err(static_cast<Error&&>(filled.error()));
    const Slice<const u8> available = filled.value();
    usize copied = 0;
    for (const IoSliceMut& b : bufs) {
        // With 5 bytes available and buffers of 3 and 4, the first takes 3, the second 2, and
        // `copied` ends at 5. A zero-length buffer takes nothing and the loop moves on.
        const usize left = available.len() - copied;
        if (left == 0) break;
        const usize n = left < b.len() ? left : b.len();
        copy_bytes(b.data(), available.data() + copied, n);
        copied += n;
    }
    consume(copied);
    return Ok(copied);
}

}  // namespace quon::io
