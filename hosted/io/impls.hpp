// The in-memory writers: a growable byte vector and a fixed byte slice.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/io/write.hpp"

namespace quon::io {

namespace detail {
// Appends every buffer to `vec` after one reservation of their total
// length; returns that total.
usize append_vectored(Vec<u8>& vec, Slice<const IoSlice> bufs);
}  // namespace detail

// A byte vector as a writer: every write appends all its bytes, so nothing
// ever fails and flushing does nothing. `V` is `Vec<u8>` (the writer owns
// the vector) or `Vec<u8>&` (it writes into the caller's).
template <class V>
class VecWriter final : public Write {
public:
    explicit VecWriter(V vec) : vec_(static_cast<V&&>(vec)) {}

    Result<usize> write(Slice<const u8> bytes) override {
        vec_.extend_from_slice(bytes);
        return Ok(bytes.len());
    }
    Result<usize> write_vectored(Slice<const IoSlice> bufs) override { return Ok(detail::append_vectored(vec_, bufs)); }
    bool is_write_vectored() const override { return true; }
    Result<Unit> flush() override { return Ok(); }
    Result<Unit> write_all(Slice<const u8> bytes) override {
        vec_.extend_from_slice(bytes);
        return Ok();
    }

    const Vec<u8>& get_ref() const { return vec_; }
    Vec<u8>& get_mut() { return vec_; }

private:
    V vec_;
};

VecWriter(Vec<u8>&) -> VecWriter<Vec<u8>&>;
VecWriter(Vec<u8>&&) -> VecWriter<Vec<u8>>;

// A fixed byte slice as a writer, for formatting into a stack buffer. Each
// write copies what fits and shrinks the free space; `write_all` copies what
// fits and fails with `WriteZero` "failed to write whole buffer" when that is
// not everything.
class SliceWriter final : public Write {
public:
    explicit SliceWriter(Slice<u8> buf) : free_(buf) {}

    Result<usize> write(Slice<const u8> bytes) override;
    Result<usize> write_vectored(Slice<const IoSlice> bufs) override;
    bool is_write_vectored() const override { return true; }
    Result<Unit> flush() override { return Ok(); }
    Result<Unit> write_all(Slice<const u8> bytes) override;

    // The space not yet written.
    Slice<u8> unfilled() const { return free_; }

private:
    usize copy_in(Slice<const u8> bytes);

    Slice<u8> free_;
};

}  // namespace quon::io
