// C strings: NUL-terminated byte strings, the form of every text argument of
// a system call.
//
//   CStr        a borrowed view (pointer, length with the terminator)
//   CString     the owned form: an exactly-sized heap array (pointer, length
//               with the terminator, so at least 1)
//   BoxedCStr   the same storage under another owner type
//
// Invariant of all three: the last byte is 0 and no other byte is. Below, the
// "bytes" of a C string are those without the terminator (n of them); the
// bytes "with nul" are all n + 1.
//
// A `CString` overwrites its first byte with 0 before its memory is released,
// so a pointer that outlived it reads the empty string rather than stale text.
#pragma once

#include <compare>

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/panic/location.hpp"
#include "base/result/result.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"
#include "base/str/validation.hpp"
#include "heap/error/error.hpp"
#include "heap/string/cow.hpp"
#include "heap/string/string.hpp"
#include "heap/vec/vec.hpp"
#include "hosted/ffi/c_str_error.hpp"

namespace quon::ffi {

class CString;
class BoxedCStr;
class IntoStringError;

class CStr {
public:
    // The empty C string: a static byte holding 0.
    CStr() : ptr_(&EMPTY), len_(1) {}

    // The string at `p`, measured with `strlen`; no copy. `p` must point to a
    // NUL-terminated string that outlives the view.
    static CStr from_ptr(const char* p) {
        return CStr(reinterpret_cast<const u8*>(p), __builtin_strlen(p) + 1);
    }
    // All of `bytes` when their first 0 byte is the last byte; otherwise
    // `InteriorNul` with the position of the first 0, or `NotNulTerminated`
    // when there is none (also for no bytes).
    static Result<CStr, FromBytesWithNulError> from_bytes_with_nul(Slice<const u8> bytes);
    // Trusts the caller that the bytes end in their only 0 byte.
    static CStr from_bytes_with_nul_unchecked(Slice<const u8> bytes) { return CStr(bytes.data(), bytes.len()); }

    const char* as_ptr() const { return reinterpret_cast<const char*>(ptr_); }
    Slice<const u8> to_bytes() const { return Slice<const u8>(ptr_, len_ - 1); }
    Slice<const u8> to_bytes_with_nul() const { return Slice<const u8>(ptr_, len_); }

    // The bytes as text, or why they are not UTF-8.
    [[nodiscard]] Result<str, text::Utf8Error> to_str() const { return text::from_utf8(to_bytes()); }
    // Borrowed when UTF-8, else an owned copy with U+FFFD for each broken sequence.
    [[nodiscard]] Cow<str> to_string_lossy() const { return String::from_utf8_lossy(to_bytes()); }
    // A copy of the bytes with nul, exactly sized.
    [[nodiscard]] CString to_owned() const;
    [[nodiscard]] BoxedCStr to_boxed() const;
    // Makes `target` equal to this string inside the target's own allocation,
    // which ends up exactly n + 1 bytes.
    void clone_into(CString& target) const;

    // The view that starts at byte `start` and keeps the terminator. Panics
    // with "index out of bounds: the len is {len with nul} but the index is
    // {start}" unless `start` is below the length with nul.
    [[nodiscard]] CStr slice_from(usize start, Location loc = Location::caller()) const;

    friend bool operator==(CStr a, CStr b) {
        if (a.len_ != b.len_) return false;
        return a.ptr_ == b.ptr_ || __builtin_memcmp(a.ptr_, b.ptr_, a.len_) == 0;
    }
    // The bytes, lexicographically: the common length, then the shorter first.
    friend std::strong_ordering operator<=>(CStr a, CStr b) {
        const usize an = a.len_ - 1, bn = b.len_ - 1;
        const usize n = an < bn ? an : bn;
        const int c = n == 0 ? 0 : __builtin_memcmp(a.ptr_, b.ptr_, n);
        if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        return an <=> bn;
    }

private:
    static constexpr u8 EMPTY = 0;

    CStr(const u8* ptr, usize len_with_nul) : ptr_(ptr), len_(len_with_nul) {}

    const u8* ptr_;
    usize len_;  // with the terminator, so at least 1
};

class CString {
public:
    // A 1-byte allocation holding 0.
    CString();

    // From borrowed bytes or text: exactly length + 1 bytes are allocated,
    // once, and the bytes copied. From an owned vector or text: the buffer is
    // taken as it is. Any 0 byte (also a last one) fails with `NulError`,
    // holding the first position and the vector; otherwise the terminator is
    // appended as `from_vec_unchecked` does.
    static Result<CString, NulError> new_(Slice<const u8> bytes);
    static Result<CString, NulError> new_(str text) { return new_(Slice<const u8>(text.bytes(), text.len())); }
    static Result<CString, NulError> new_(Vec<u8>&& bytes);
    static Result<CString, NulError> new_(String&& text) { return new_(static_cast<String&&>(text).into_bytes()); }

    // No check: reserves exactly one more byte, appends 0, and trims the
    // buffer to exactly length + 1.
    static CString from_vec_unchecked(Vec<u8>&& bytes);
    // The vector when its first 0 byte is its last byte, trimmed to exactly
    // its length; otherwise `FromVecWithNulError` with `InteriorNul(position)`
    // or `NotNulTerminated` (also for an empty vector) and the vector.
    static Result<CString, FromVecWithNulError> from_vec_with_nul(Vec<u8>&& bytes);
    // No check: trims to exactly the length.
    static CString from_vec_with_nul_unchecked(Vec<u8>&& bytes);
    // Takes back a pointer given out by `into_raw`; the length is measured
    // with `strlen`, so the string must not have been shortened by writing a
    // 0 into it (the allocation would then be freed with the wrong size).
    static CString from_raw(char* p);

    // A copy is exactly sized; assignment reuses the target's allocation.
    CString(const CString& other) : CString(other.as_c_str().to_owned()) {}
    CString& operator=(const CString& other) {
        if (this != &other) other.as_c_str().clone_into(*this);
        return *this;
    }
    // A moved-from C string owns nothing; it may only be destroyed or
    // assigned to.
    CString(CString&& other) noexcept : ptr_(other.ptr_), len_(other.len_) {
        other.ptr_ = nullptr;
        other.len_ = 0;
    }
    CString& operator=(CString&& other) noexcept {
        if (this != &other) {
            release();
            ptr_ = other.ptr_;
            len_ = other.len_;
            other.ptr_ = nullptr;
            other.len_ = 0;
        }
        return *this;
    }
    ~CString() { release(); }

    CStr as_c_str() const { return CStr::from_bytes_with_nul_unchecked(Slice<const u8>(ptr_, len_)); }
    operator CStr() const { return as_c_str(); }  // NOLINT: borrowing is implicit
    const char* as_ptr() const { return reinterpret_cast<const char*>(ptr_); }
    Slice<const u8> as_bytes() const { return Slice<const u8>(ptr_, len_ - 1); }
    Slice<const u8> as_bytes_with_nul() const { return Slice<const u8>(ptr_, len_); }

    // Gives up the allocation; `from_raw` takes it back.
    [[nodiscard]] char* into_raw() &&;
    // The bytes as a `String` reusing the buffer (length n, capacity n + 1)
    // when they are UTF-8; otherwise `IntoStringError` with the C string
    // rebuilt from them and the reason.
    Result<String, IntoStringError> into_string() &&;
    // The buffer as a byte vector of length n, resp. n + 1, capacity n + 1.
    Vec<u8> into_bytes() &&;
    Vec<u8> into_bytes_with_nul() &&;
    BoxedCStr into_boxed_c_str() &&;

    friend bool operator==(const CString& a, const CString& b) { return a.as_c_str() == b.as_c_str(); }
    friend bool operator==(const CString& a, CStr b) { return a.as_c_str() == b; }
    friend std::strong_ordering operator<=>(const CString& a, const CString& b) {
        return a.as_c_str() <=> b.as_c_str();
    }

private:
    friend class BoxedCStr;
    friend class CStr;

    CString(u8* ptr, usize len_with_nul) : ptr_(ptr), len_(len_with_nul) {}
    // Takes over an exactly-sized vector whose last byte is its only 0.
    static CString from_exact_vec(Vec<u8>&& bytes);
    // Hands the allocation over as a vector of length = capacity = n + 1,
    // without clearing; this string then owns nothing.
    Vec<u8> take_vec();
    void release();

    u8* ptr_;    // exactly len_ bytes; null only when moved from
    usize len_;  // with the terminator
};

class BoxedCStr {
public:
    // A 1-byte allocation holding 0.
    BoxedCStr() : BoxedCStr(CString().into_boxed_c_str()) {}

    BoxedCStr(BoxedCStr&& other) noexcept : ptr_(other.ptr_), len_(other.len_) {
        other.ptr_ = nullptr;
        other.len_ = 0;
    }
    BoxedCStr& operator=(BoxedCStr&& other) noexcept {
        if (this != &other) {
            release();
            ptr_ = other.ptr_;
            len_ = other.len_;
            other.ptr_ = nullptr;
            other.len_ = 0;
        }
        return *this;
    }
    BoxedCStr(const BoxedCStr& other) : BoxedCStr(other.as_c_str().to_boxed()) {}
    BoxedCStr& operator=(const BoxedCStr& other) {
        if (this != &other) *this = other.as_c_str().to_boxed();
        return *this;
    }
    ~BoxedCStr() { release(); }

    CStr as_c_str() const { return CStr::from_bytes_with_nul_unchecked(Slice<const u8>(ptr_, len_)); }
    operator CStr() const { return as_c_str(); }  // NOLINT: borrowing is implicit
    // The same storage as a `CString`.
    CString into_c_string() &&;

private:
    friend class CString;

    BoxedCStr(u8* ptr, usize len_with_nul) : ptr_(ptr), len_(len_with_nul) {}
    void release();

    u8* ptr_;  // exactly len_ bytes; null only when moved from
    usize len_;
};

// C-string bytes that are not UTF-8: the C string, rebuilt, and the reason.
// Its source is the `Utf8Error`.
class IntoStringError final : public error::ErrorOf<IntoStringError> {
public:
    IntoStringError(CString&& inner, text::Utf8Error error) : inner_(static_cast<CString&&>(inner)), error_(error) {}

    CString into_cstring() && { return static_cast<CString&&>(inner_); }
    const CString& inner() const { return inner_; }
    text::Utf8Error utf8_error() const { return error_.error; }

    // "C string contained non-utf8 bytes" (both).
    str description() const override;
    fmt::Result display(fmt::Formatter& f) const override;
    // IntoStringError { inner: "..", error: Utf8Error { .. } }
    fmt::Result debug(fmt::Formatter& f) const override;
    const error::Error* source() const override { return &error_; }

private:
    // The `Utf8Error` speaking the error interface, so that it can be the source.
    class Utf8Source final : public error::ErrorOf<Utf8Source> {
    public:
        explicit Utf8Source(text::Utf8Error e) : error(e) {}
        str description() const override { return text::description(error); }
        fmt::Result display(fmt::Formatter& f) const override;
        fmt::Result debug(fmt::Formatter& f) const override;

        text::Utf8Error error;
    };

    CString inner_;
    Utf8Source error_;
};

}  // namespace quon::ffi

namespace quon::fmt {

// The C-string Debug form: quoted, every byte outside 0x20-0x7E as \xNN in
// lower-case hexadecimal (tab, CR, LF, backslash and quotes as their escapes).
template <>
struct Impl<ffi::CStr, Debug> {
    static Result fmt(const ffi::CStr& s, Formatter& f);
};
template <>
struct Impl<ffi::CString, Debug> {
    static Result fmt(const ffi::CString& s, Formatter& f) { return Impl<ffi::CStr, Debug>::fmt(s.as_c_str(), f); }
};
template <>
struct Impl<ffi::BoxedCStr, Debug> {
    static Result fmt(const ffi::BoxedCStr& s, Formatter& f) { return Impl<ffi::CStr, Debug>::fmt(s.as_c_str(), f); }
};

}  // namespace quon::fmt
