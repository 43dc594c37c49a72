// The hasher interface and `Hash`, through which a type feeds itself to a
// hasher.
//
// The interface is a concept, not an abstract class: a hash table hashes in
// its innermost loop, where a short key costs a few dozen instructions; a
// virtual call per `write` would forbid inlining the hasher into the table's
// code and keep its state out of registers. Every `Hash` is therefore a
// template over the hasher and compiles into one straight run of the
// hasher's own code.
//
// A hasher `H` offers:
//   write(Slice<const u8>)          the bytes, in order
//   write_u8 / write_u16 / write_u32 / write_u64 / write_usize
//                                   the same as `write` of the value's native
//                                   (here little-endian) bytes, but cheaper
//   finish() const -> u64           the hash so far; the hasher stays usable
//
// Adding a type: specialise `quon::hash::Hash` with one static template
// function, and feed the fields in a fixed order:
//
//     template <> struct quon::hash::Hash<Point> {
//         template <quon::hash::IsHasher H>
//         static void hash(const Point& p, H& state) { quon::hash::hash_fields(state, p.x, p.y); }
//     };
//
// Prefix-free rule. Values hashed one after another must not run together:
// ("ab", "c") and ("a", "bc") feed different bytes. Every variable-length
// value therefore marks where it ends:
// - a `str` is followed by the byte 0xFF, which never occurs in UTF-8, so
//   the text cannot be mistaken for a longer or shorter one;
// - a slice (of bytes or of any hashable element) is preceded by its length
//   as a `write_usize`, since its elements may hold any value.
// A type of fixed size needs no mark. A type made of several variable-length
// parts gets the property by hashing each part through its own `Hash`.
#pragma once

#include <concepts>
#include <type_traits>

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"

namespace quon::hash {

template <class H>
concept IsHasher = requires(H& h, const H& c, Slice<const u8> bytes) {
    h.write(bytes);
    h.write_u8(u8{});
    h.write_u16(u16{});
    h.write_u32(u32{});
    h.write_u64(u64{});
    h.write_usize(usize{});
    { c.finish() } -> std::same_as<u64>;
};

// Specialised per type with `template <IsHasher H> static void hash(const T&, H&)`.
template <class T>
struct Hash;

template <class T>
concept Hashable = requires { sizeof(Hash<std::remove_cv_t<T>>); };

// Feeds `value` to `state`.
template <class T, IsHasher H>
[[gnu::always_inline]] inline void hash(const T& value, H& state) {
    Hash<std::remove_cv_t<T>>::hash(value, state);
}

// Feeds each value in order: the body of most `Hash` specialisations.
template <IsHasher H, class... Ts>
[[gnu::always_inline]] inline void hash_fields(H& state, const Ts&... values) {
    (hash::hash(values, state), ...);
}

// The hash of `value` alone, from a fresh `hasher`.
template <IsHasher H, class T>
[[nodiscard]] inline u64 hash_one(H hasher, const T& value) {
    hash::hash(value, hasher);
    return hasher.finish();
}

// Integers (and `bool` and the character types): their native bytes, through
// the write of their width.
template <class T>
    requires std::is_integral_v<T>
struct Hash<T> {
    template <IsHasher H>
    [[gnu::always_inline]] static void hash(T value, H& state) {
        using U = std::make_unsigned_t<std::conditional_t<std::is_same_v<T, bool>, u8, T>>;
        const U bits = static_cast<U>(value);
        if constexpr (sizeof(T) == 1)
            state.write_u8(static_cast<u8>(bits));
        else if constexpr (sizeof(T) == 2)
            state.write_u16(static_cast<u16>(bits));
        else if constexpr (sizeof(T) == 4)
            state.write_u32(static_cast<u32>(bits));
        else {
            static_assert(sizeof(T) == 8, "no write of this integer width");
            state.write_u64(static_cast<u64>(bits));
        }
    }
};

// Text: its bytes, then the terminator 0xFF.
template <>
struct Hash<str> {
    template <IsHasher H>
    [[gnu::always_inline]] static void hash(str text, H& state) {
        state.write(Slice<const u8>(text.bytes(), text.len()));
        state.write_u8(0xff);
    }
};

// A slice: its length, then its elements; bytes go in one `write`.
template <class T>
struct Hash<Slice<T>> {
    template <IsHasher H>
    [[gnu::always_inline]] static void hash(Slice<T> items, H& state) {
        state.write_usize(items.len());
        if constexpr (std::is_same_v<std::remove_cv_t<T>, u8>) {
            state.write(Slice<const u8>(items.data(), items.len()));
        } else {
            for (const T& item : items) hash::hash(item, state);
        }
    }
};

}  // namespace quon::hash
