// `Stash`: owns the buffers that parsed data borrows (decompressed
// sections, for instance). A buffer handed out keeps its address until the
// stash is dropped, however many more are added.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "heap/vec/vec.hpp"

#pragma GCC visibility push(hidden)

namespace quon::symbolize {

class Stash {
public:
    // A new zero-filled buffer of `len` bytes, owned by the stash.
    [[nodiscard]] Slice<u8> allocate(usize len) {
        Vec<u8> buffer;
        buffer.resize(len, 0);
        buffers_.push(static_cast<Vec<u8>&&>(buffer));
        Vec<u8>& kept = buffers_[buffers_.len() - 1];
        return Slice<u8>(kept.data(), kept.len());
    }

    // A new buffer of `len` bytes whose contents are left for the caller to
    // write, owned by the stash; none when the memory cannot be had. Pages
    // the caller never writes are never touched, so a length read from a
    // damaged file costs address space only.
    [[nodiscard]] Option<Slice<u8>> try_allocate_uninit(usize len) {
        Vec<u8> buffer;
        if (buffer.try_reserve_exact(len).is_err()) return None;
        u8* bytes = buffer.data();
        // The vector owns the block as capacity; its length stays 0, since
        // bytes are u8 and need no destruction.
        buffers_.push(static_cast<Vec<u8>&&>(buffer));
        return Some(Slice<u8>(bytes, len));
    }

private:
    Vec<Vec<u8>> buffers_;  // each buffer's bytes stay put when this grows
};

}  // namespace quon::symbolize

#pragma GCC visibility pop
