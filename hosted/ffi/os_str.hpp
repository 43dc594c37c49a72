// OS strings: the text the operating system speaks in file names,
// environment entries and arguments, which is any byte sequence.
//
//   OsStr       a borrowed view (pointer, length) over `Slice`
//   OsString    the owned, growable form over `Buf`: exactly one byte
//               vector (pointer, capacity, length), 24 bytes
//   BoxedOsStr  an exactly-sized heap byte array; the empty one owns nothing
//
// Conversions that change only the owner type move the buffer: to and from
// `String` (after validation, in the one direction), byte vectors, the boxed
// form and path buffers. Copies have capacity equal to the length.
//
// The buffer pointer of an `OsString` is never null: an empty string without
// a block holds the vector's dangling pointer (1). An optional OS string may
// therefore use a null pointer to mean "absent" at no extra space.
#pragma once

#include <compare>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"
#include "heap/string/cow.hpp"
#include "heap/string/string.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/sys_common/os_str_bytes.hpp"

namespace quon::ffi {

class OsString;
class BoxedOsStr;

class OsStr {
public:
    using Inner = sys_common::os_str_bytes::Slice;

    constexpr OsStr() = default;
    // Any text is an OS string.
    OsStr(str s) : inner_(Inner::from_str(s)) {}  // NOLINT: implicit, as every text is one
    explicit OsStr(Inner inner) : inner_(inner) {}
    // The bytes themselves, with no check.
    static OsStr from_bytes(Slice<const u8> bytes) { return OsStr(Inner::from_u8_slice(bytes)); }

    Slice<const u8> as_bytes() const { return inner_.as_bytes(); }
    const Inner& as_inner() const { return inner_; }
    usize len() const { return inner_.len(); }
    bool is_empty() const { return inner_.len() == 0; }

    // The text when the bytes are valid UTF-8.
    [[nodiscard]] Option<str> to_str() const { return inner_.to_str(); }
    // Borrowed when valid; else an owned copy with U+FFFD for each broken sequence.
    [[nodiscard]] Cow<str> to_string_lossy() const { return inner_.to_string_lossy(); }
    // An owned copy with capacity equal to the length.
    [[nodiscard]] OsString to_os_string() const;
    // A boxed copy of exactly the length (no block when empty).
    [[nodiscard]] BoxedOsStr to_boxed() const;
    // Makes `target` equal to this string inside the target's own buffer.
    void clone_into(OsString& target) const;

    [[nodiscard]] bool is_ascii() const { return inner_.is_ascii(); }
    [[nodiscard]] OsString to_ascii_lowercase() const;
    [[nodiscard]] OsString to_ascii_uppercase() const;
    [[nodiscard]] bool eq_ignore_ascii_case(OsStr other) const {
        return sys_common::os_str_bytes::eq_ignore_ascii_case(as_bytes(), other.as_bytes());
    }

    // Equal lengths and equal bytes; the same view compares equal at once.
    friend bool operator==(OsStr a, OsStr b) {
        if (a.len() != b.len()) return false;
        if (a.inner_.data() == b.inner_.data() || a.len() == 0) return true;
        return __builtin_memcmp(a.inner_.data(), b.inner_.data(), a.len()) == 0;
    }
    friend bool operator==(OsStr a, str b) { return a == OsStr(b); }
    // Byte order: the common length by byte values, then the shorter first.
    friend std::strong_ordering operator<=>(OsStr a, OsStr b) {
        const usize n = a.len() < b.len() ? a.len() : b.len();
        const int c = n == 0 ? 0 : __builtin_memcmp(a.inner_.data(), b.inner_.data(), n);
        if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        return a.len() <=> b.len();
    }

private:
    Inner inner_;
};

class OsString {
public:
    using Inner = sys_common::os_str_bytes::Buf;

    // Empty, with no allocation.
    OsString() = default;
    explicit OsString(Inner&& inner) : inner_(static_cast<Inner&&>(inner)) {}
    // Moves the text's buffer.
    explicit OsString(String&& s) : inner_(Inner::from_string(static_cast<String&&>(s))) {}
    // Copies: `OsString(OsStr)` for a text or view.
    explicit OsString(OsStr s) : inner_(s.as_inner().to_owned()) {}
    // Exactly `capacity` bytes (no block for 0).
    static OsString with_capacity(usize capacity) { return OsString(Inner::with_capacity(capacity)); }
    // Takes the vector over unchanged.
    static OsString from_vec(Vec<u8>&& bytes) { return OsString(Inner(static_cast<Vec<u8>&&>(bytes))); }
    // Takes the boxed bytes over, no copy.
    static OsString from_boxed(BoxedOsStr&& boxed);

    // A copy has capacity equal to the length; assignment keeps the target's
    // buffer (see `OsStr::clone_into`).
    OsString(const OsString& other) : OsString(other.as_os_str()) {}
    OsString& operator=(const OsString& other) {
        if (this != &other) other.as_os_str().clone_into(*this);
        return *this;
    }
    OsString(OsString&&) = default;
    OsString& operator=(OsString&&) = default;

    OsStr as_os_str() const { return OsStr(inner_.as_slice()); }
    operator OsStr() const { return as_os_str(); }  // NOLINT: borrowing is implicit
    Slice<const u8> as_bytes() const { return inner_.as_vec().as_slice(); }
    const Inner& as_inner() const { return inner_; }
    Inner& as_mut_inner() { return inner_; }

    usize len() const { return inner_.len(); }
    bool is_empty() const { return inner_.len() == 0; }
    usize capacity() const { return inner_.capacity(); }
    // Length to 0; the buffer stays.
    void clear() { inner_.clear(); }
    // Room for `additional` more bytes: amortised, resp. exact growth.
    void reserve(usize additional) { inner_.reserve(additional); }
    void reserve_exact(usize additional) { inner_.reserve_exact(additional); }
    // Capacity down to the length; a length of 0 frees the buffer.
    void shrink_to_fit() { inner_.shrink_to_fit(); }
    // Capacity down to the larger of `min_capacity` and the length; panics
    // with "Tried to shrink to a larger capacity" above the capacity.
    void shrink_to(usize min_capacity) { inner_.shrink_to(min_capacity); }

    // Appends the bytes (which may be this string's own) with amortised growth.
    void push(OsStr s) { inner_.push_slice(s.as_inner()); }

    // The `String` reusing the buffer when the bytes are UTF-8; otherwise this
    // very string, unchanged, as the error.
    Result<String, OsString> into_string() &&;
    // The buffer as a byte vector, no copy.
    Vec<u8> into_vec() && { return static_cast<Inner&&>(inner_).into_inner(); }
    // Trimmed to exactly the length, then given up as the boxed form; a
    // length of 0 frees the buffer.
    BoxedOsStr into_boxed_os_str() &&;

    void make_ascii_lowercase() { inner_.make_ascii_lowercase(); }
    void make_ascii_uppercase() { inner_.make_ascii_uppercase(); }

    friend bool operator==(const OsString& a, const OsString& b) { return a.as_os_str() == b.as_os_str(); }
    friend bool operator==(const OsString& a, OsStr b) { return a.as_os_str() == b; }
    friend bool operator==(const OsString& a, str b) { return a.as_os_str() == OsStr(b); }
    friend std::strong_ordering operator<=>(const OsString& a, const OsString& b) {
        return a.as_os_str() <=> b.as_os_str();
    }

private:
    Inner inner_;
};

// The layout other code relies on: one byte vector, so that an optional OS
// string can use the never-null buffer pointer as its tag.
static_assert(sizeof(OsString) == 24);
static_assert(sizeof(OsStr) == 16);

class BoxedOsStr {
public:
    // Empty, owning nothing.
    BoxedOsStr() : ptr_(reinterpret_cast<u8*>(usize{1})), len_(0) {}
    // Takes over a block of exactly `length` bytes aligned to 1 (the dangling
    // pointer 1 and no block for 0).
    static BoxedOsStr from_raw(u8* ptr, usize length) { return BoxedOsStr(ptr, length); }

    BoxedOsStr(BoxedOsStr&& other) noexcept : ptr_(other.ptr_), len_(other.len_) { other.reset_to_empty(); }
    BoxedOsStr& operator=(BoxedOsStr&& other) noexcept {
        if (this != &other) {
            release();
            ptr_ = other.ptr_;
            len_ = other.len_;
            other.reset_to_empty();
        }
        return *this;
    }
    // A copy is exactly sized too.
    BoxedOsStr(const BoxedOsStr& other) : BoxedOsStr(other.as_os_str().to_boxed()) {}
    BoxedOsStr& operator=(const BoxedOsStr& other) {
        if (this != &other) *this = other.as_os_str().to_boxed();
        return *this;
    }
    ~BoxedOsStr() { release(); }

    OsStr as_os_str() const { return OsStr::from_bytes(Slice<const u8>(ptr_, len_)); }
    operator OsStr() const { return as_os_str(); }  // NOLINT: borrowing is implicit
    usize len() const { return len_; }

    // Back to the growable form, no copy.
    OsString into_os_string() && { return OsString::from_boxed(static_cast<BoxedOsStr&&>(*this)); }
    // Gives up the block; this box becomes empty.
    u8* into_raw() && {
        u8* p = ptr_;
        reset_to_empty();
        return p;
    }

    void make_ascii_lowercase() { sys_common::os_str_bytes::make_ascii_lowercase(Slice<u8>(ptr_, len_)); }
    void make_ascii_uppercase() { sys_common::os_str_bytes::make_ascii_uppercase(Slice<u8>(ptr_, len_)); }

    friend bool operator==(const BoxedOsStr& a, const BoxedOsStr& b) { return a.as_os_str() == b.as_os_str(); }

private:
    BoxedOsStr(u8* ptr, usize length) : ptr_(ptr), len_(length) {}
    void reset_to_empty() {
        ptr_ = reinterpret_cast<u8*>(usize{1});
        len_ = 0;
    }
    void release();

    u8* ptr_;  // exactly len_ bytes; the dangling pointer 1 when len_ is 0
    usize len_;
};

}  // namespace quon::ffi

namespace quon::fmt {

// The byte-string Debug form: quoted, valid text escaped, every byte of an
// invalid sequence as \xNN in upper-case hexadecimal.
template <>
struct Impl<ffi::OsStr, Debug> {
    static Result fmt(const ffi::OsStr& s, Formatter& f) {
        return Impl<sys_common::os_str_bytes::Slice, Debug>::fmt(s.as_inner(), f);
    }
};
template <>
struct Impl<ffi::OsString, Debug> {
    static Result fmt(const ffi::OsString& s, Formatter& f) {
        return Impl<sys_common::os_str_bytes::Slice, Debug>::fmt(s.as_os_str().as_inner(), f);
    }
};
template <>
struct Impl<ffi::BoxedOsStr, Debug> {
    static Result fmt(const ffi::BoxedOsStr& s, Formatter& f) {
        return Impl<sys_common::os_str_bytes::Slice, Debug>::fmt(s.as_os_str().as_inner(), f);
    }
};

}  // namespace quon::fmt
