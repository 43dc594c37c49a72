// Primitive vocabulary of the whole library: fixed-width integers under their
// short names, the unit value, and the few compiler builtins the freestanding
// layer may use in place of C library calls.
#pragma once

#include "base/core/requirements.hpp"

#include <cstddef>
#include <cstdint>

namespace quon {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;
using usize = std::size_t;
using isize = std::ptrdiff_t;

// The empty value: what a successful operation without a result yields.
struct Unit {
    friend constexpr bool operator==(Unit, Unit) { return true; }
};

// A Unicode scalar value is carried in a char32_t throughout the library.

namespace mem {

inline void copy(void* dst, const void* src, usize n) { __builtin_memcpy(dst, src, n); }
inline void move(void* dst, const void* src, usize n) { __builtin_memmove(dst, src, n); }
inline void fill(void* dst, u8 byte, usize n) { __builtin_memset(dst, byte, n); }
inline int compare(const void* a, const void* b, usize n) { return __builtin_memcmp(a, b, n); }

// `copy` for lengths that are usually short (formatted pieces, digits): up
// to 16 bytes as two overlapping fixed-size moves, without a call; longer
// ones through `copy`. Reads and writes only [src, src + n) and [dst, dst + n).
inline void copy_short(void* dst, const void* src, usize n) {
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    if (n >= 8) {
        if (n > 16) return copy(dst, src, n);
        u64 head, tail;
        __builtin_memcpy(&head, s, 8);
        __builtin_memcpy(&tail, s + n - 8, 8);
        __builtin_memcpy(d, &head, 8);
        __builtin_memcpy(d + n - 8, &tail, 8);
    } else if (n >= 4) {
        u32 head, tail;
        __builtin_memcpy(&head, s, 4);
        __builtin_memcpy(&tail, s + n - 4, 4);
        __builtin_memcpy(d, &head, 4);
        __builtin_memcpy(d + n - 4, &tail, 4);
    } else if (n > 0) {
        // 1 to 3 bytes: first, middle and last (some coincide).
        d[0] = s[0];
        d[n / 2] = s[n / 2];
        d[n - 1] = s[n - 1];
    }
}

}  // namespace mem

}  // namespace quon
