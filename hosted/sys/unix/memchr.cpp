#include "hosted/sys/unix/memchr.hpp"

#include <cstring>

#include "base/slice/memchr.hpp"

namespace quon::sys::unix {

Option<usize> memchr(u8 x, Slice<const u8> text) {
    if (text.len() == 0) return None;  // the C function wants a valid pointer even for no bytes
    const void* hit = std::memchr(text.data(), x, text.len());
    if (hit == nullptr) return None;
    return Some(static_cast<usize>(static_cast<const u8*>(hit) - text.data()));
}

Option<usize> memrchr(u8 x, Slice<const u8> text) { return slice::memrchr(x, text); }

}  // namespace quon::sys::unix
