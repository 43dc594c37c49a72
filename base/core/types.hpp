// Primitive vocabulary of the whole library: fixed-width integers under their
// short names, the unit value, and the few compiler builtins the freestanding
// layer may use in place of C library calls.
#pragma once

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

}  // namespace mem

}  // namespace quon
