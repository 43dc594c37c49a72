// The reader and writer views of a stream whose transfers work through a
// shared (const) reference.
//
// A descriptor-backed stream (`FileDesc`, and the files, sockets and pipes
// built on it) keeps its position in the kernel, so reading or writing needs
// no exclusive access: `read` is a const operation of the stream itself.
// `SharedReader`/`SharedWriter` hold a const reference to such a stream and
// present it through the `Read`/`Write` interfaces, for a stream value and a
// shared reference alike. They forward the transfers (with the stream's own
// clamps) and its initializer; the provided loops come from the interfaces.
// The stream must outlive the view.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "hosted/io/read.hpp"
#include "hosted/io/write.hpp"

namespace quon::io {

// T: const `read`, `read_vectored`, `is_read_vectored`, `initializer`.
template <class T>
class SharedReader final : public Read {
public:
    explicit SharedReader(const T& inner) : inner_(&inner) {}

    Result<usize> read(Slice<u8> buf) override { return inner_->read(buf); }
    Result<usize> read_vectored(Slice<IoSliceMut> bufs) override { return inner_->read_vectored(bufs); }
    bool is_read_vectored() const override { return inner_->is_read_vectored(); }
    Initializer initializer() const override { return inner_->initializer(); }

    const T& get_ref() const { return *inner_; }

private:
    const T* inner_;
};

// T: const `write`, `write_vectored`, `is_write_vectored`; a const `flush`
// if it has one, else flushing does nothing and succeeds.
template <class T>
class SharedWriter final : public Write {
public:
    explicit SharedWriter(const T& inner) : inner_(&inner) {}

    Result<usize> write(Slice<const u8> bytes) override { return inner_->write(bytes); }
    Result<usize> write_vectored(Slice<const IoSlice> bufs) override { return inner_->write_vectored(bufs); }
    bool is_write_vectored() const override { return inner_->is_write_vectored(); }
    Result<Unit> flush() override {
        if constexpr (requires(const T& t) { t.flush(); })
            return inner_->flush();
        else
            return Ok();
    }

    const T& get_ref() const { return *inner_; }

private:
    const T* inner_;
};

}  // namespace quon::io
