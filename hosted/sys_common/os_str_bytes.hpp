// The platform representation of OS strings: on this platform any byte
// sequence. `Buf` owns one growable byte vector, `Slice` borrows a byte range;
// neither carries an encoding invariant, so interior zero bytes and invalid
// UTF-8 are allowed, and viewing one as bytes or making one from bytes costs
// nothing.
//
// Also the byte-level helpers both need: the ASCII test, eight bytes at a
// time, and the ASCII case changes, which touch A-Z and a-z only.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"
#include "heap/string/cow.hpp"
#include "heap/string/string.hpp"
#include "heap/vec/vec.hpp"

namespace quon::sys_common::os_str_bytes {

// `Slice` below names the OS-string view; the generic view is spelled out.
using Bytes = quon::Slice<const u8>;
using MutBytes = quon::Slice<u8>;

// True when no byte has its top bit set (also for no bytes). Whole 64-bit
// words are tested where there are at least eight bytes.
[[nodiscard]] bool is_ascii(Bytes bytes);
// In place: 0x41-0x5A gain 0x20, resp. 0x61-0x7A lose 0x20; every other byte
// (bytes from 0x80 up included) stays as it is.
void make_ascii_lowercase(MutBytes bytes);
void make_ascii_uppercase(MutBytes bytes);
// Equal when equal after mapping A-Z to a-z on both sides.
[[nodiscard]] bool eq_ignore_ascii_case(Bytes a, Bytes b);

class Buf;

// What an empty view points at when it was made from nothing.
inline constexpr u8 EMPTY_BYTES[1] = {0};

class Slice {
public:
    constexpr Slice() : ptr_(EMPTY_BYTES), len_(0) {}
    static Slice from_u8_slice(Bytes bytes) { return Slice(bytes.data(), bytes.len()); }
    static Slice from_str(str s) { return Slice(s.bytes(), s.len()); }

    Bytes as_bytes() const { return Bytes(ptr_, len_); }
    const u8* data() const { return ptr_; }
    usize len() const { return len_; }

    // The text when the bytes are UTF-8.
    [[nodiscard]] Option<str> to_str() const;
    // Borrowed when UTF-8, else an owned copy with one U+FFFD per broken sequence.
    [[nodiscard]] Cow<str> to_string_lossy() const;
    // A copy with capacity equal to the length.
    [[nodiscard]] Buf to_owned() const;
    // Makes `target` a copy of these bytes inside its own buffer: truncated to
    // this length, the common prefix overwritten, the rest appended.
    void clone_into(Buf& target) const;

    [[nodiscard]] bool is_ascii() const { return os_str_bytes::is_ascii(as_bytes()); }
    // Fresh copies (capacity = length) with the ASCII case changed.
    [[nodiscard]] Buf to_ascii_lowercase() const;
    [[nodiscard]] Buf to_ascii_uppercase() const;

private:
    Slice(const u8* ptr, usize len) : ptr_(ptr), len_(len) {}

    const u8* ptr_;
    usize len_;
};

class Buf {
public:
    Buf() = default;
    explicit Buf(Vec<u8>&& bytes) : inner_(static_cast<Vec<u8>&&>(bytes)) {}
    static Buf with_capacity(usize capacity) { return Buf(Vec<u8>::with_capacity(capacity)); }
    static Buf from_string(String&& s) { return Buf(static_cast<String&&>(s).into_bytes()); }

    Slice as_slice() const { return Slice::from_u8_slice(inner_.as_slice()); }
    MutBytes as_mut_bytes() { return inner_.as_mut_slice(); }
    Vec<u8>& as_mut_vec() { return inner_; }
    const Vec<u8>& as_vec() const { return inner_; }
    Vec<u8> into_inner() && { return static_cast<Vec<u8>&&>(inner_); }

    usize len() const { return inner_.len(); }
    usize capacity() const { return inner_.capacity(); }
    void clear() { inner_.clear(); }
    void reserve(usize additional) { inner_.reserve(additional); }
    void reserve_exact(usize additional) { inner_.reserve_exact(additional); }
    void shrink_to_fit() { inner_.shrink_to_fit(); }
    void shrink_to(usize min_capacity) { inner_.shrink_to(min_capacity); }

    // Appends the bytes with amortised growth.
    void push_slice(Slice s) { inner_.extend_from_slice(s.as_bytes()); }

    // The `String` reusing this buffer when the bytes are UTF-8; otherwise
    // this very buffer, unchanged, as the error.
    Result<String, Buf> into_string() &&;

    void make_ascii_lowercase() { os_str_bytes::make_ascii_lowercase(inner_.as_mut_slice()); }
    void make_ascii_uppercase() { os_str_bytes::make_ascii_uppercase(inner_.as_mut_slice()); }

private:
    Vec<u8> inner_;
};

}  // namespace quon::sys_common::os_str_bytes

namespace quon::fmt {

// Debug: the byte-string form (see bytestring.hpp). Display: the lossy
// display, which pads only input that is UTF-8 throughout.
template <>
struct Impl<sys_common::os_str_bytes::Slice, Debug> {
    static Result fmt(const sys_common::os_str_bytes::Slice& s, Formatter& f);
};
template <>
struct Impl<sys_common::os_str_bytes::Slice, Display> {
    static Result fmt(const sys_common::os_str_bytes::Slice& s, Formatter& f);
};
template <>
struct Impl<sys_common::os_str_bytes::Buf, Debug> {
    static Result fmt(const sys_common::os_str_bytes::Buf& b, Formatter& f) {
        return Impl<sys_common::os_str_bytes::Slice, Debug>::fmt(b.as_slice(), f);
    }
};
template <>
struct Impl<sys_common::os_str_bytes::Buf, Display> {
    static Result fmt(const sys_common::os_str_bytes::Buf& b, Formatter& f) {
        return Impl<sys_common::os_str_bytes::Slice, Display>::fmt(b.as_slice(), f);
    }
};

}  // namespace quon::fmt
