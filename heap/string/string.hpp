// `String`: owned, growable, well-formed UTF-8 text.
//
// A `String` is a byte `Vec` (pointer, capacity, length, all in bytes) whose
// contents are always valid UTF-8; every operation that takes a byte index
// requires it to be a character boundary. Growth follows the policy of
// `RawVec`.
#pragma once

#include "base/chars/utf8.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/basic_impls.hpp"
#include "base/fmt/write.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"
#include "base/slice/slice.hpp"
#include "base/str/escape.hpp"
#include "base/str/foreign_text.hpp"
#include "base/str/str.hpp"
#include "base/str/validation.hpp"
#include "heap/alloc/try_reserve_error.hpp"
#include "heap/string/errors.hpp"
#include "heap/vec/vec.hpp"

namespace quon {

template <class B>
class Cow;
class BoxedStr;
class Drain;

class String {
public:
    // What `into_raw_parts` hands over.
    struct RawParts {
        u8* ptr;
        usize length;
        usize capacity;
    };

    String() = default;

    // Room for exactly `capacity` bytes (no block for 0).
    static String with_capacity(usize capacity) { return String(Vec<u8>::with_capacity(capacity)); }
    // A copy of `s` with capacity equal to its length.
    static String from(str s) { return String(Vec<u8>::from_slice(Slice<const u8>(s.bytes(), s.len()))); }

    // Takes over `bytes` when they are UTF-8; otherwise hands them back
    // unchanged inside the error.
    static Result<String, FromUtf8Error> from_utf8(Vec<u8>&& bytes);
    // A copy of a standard text's bytes (std::string, std::string_view) when
    // they are UTF-8; otherwise the error saying where they stop being so.
    template <text::ForeignText T>
    static Result<String, text::Utf8Error> from_utf8(const T& t) {
        Result<str, text::Utf8Error> checked = str::from_utf8(t);
        if (checked.is_err()) return Err(checked.error());
        return Ok(from(checked.value()));
    }
    // Trusts the caller that `bytes` are UTF-8.
    static String from_utf8_unchecked(Vec<u8>&& bytes) { return String(static_cast<Vec<u8>&&>(bytes)); }
    // `bytes` borrowed when they are UTF-8 (or empty); otherwise an owned
    // copy with one U+FFFD for each broken sequence.
    static Cow<str> from_utf8_lossy(Slice<const u8> bytes);
    // Decodes UTF-16 units; a lone surrogate fails, and the partial text is released.
    static Result<String, FromUtf16Error> from_utf16(Slice<const u16> units);
    // Decodes UTF-16 units, one U+FFFD for each lone surrogate.
    static String from_utf16_lossy(Slice<const u16> units);
    // Takes over a buffer given up by `into_raw_parts`.
    static String from_raw_parts(u8* ptr, usize length, usize capacity) {
        return String(Vec<u8>::from_raw_parts(ptr, length, capacity));
    }
    // The text of a boxed str, with capacity equal to its length.
    static String from_boxed_str(BoxedStr&& boxed);
    // An owned text moved out; a borrowed one copied with capacity equal to its length.
    static String from_cow(Cow<str>&& cow);

    // Copies have capacity equal to the length; assignment reuses the
    // target's buffer.
    String(const String&) = default;
    String& operator=(const String&) = default;
    String(String&&) = default;
    String& operator=(String&&) = default;

    str as_str() const { return str::from_utf8_unchecked(vec_.data(), vec_.len()); }
    Slice<const u8> as_bytes() const { return vec_.as_slice(); }
    const char* data() const { return reinterpret_cast<const char*>(vec_.data()); }
    usize len() const { return vec_.len(); }
    usize capacity() const { return vec_.capacity(); }
    bool is_empty() const { return vec_.is_empty(); }
    // The names generic C++ code expects, beside `len` and `is_empty`.
    usize size() const { return vec_.len(); }
    bool empty() const { return vec_.is_empty(); }

    // The text as a standard view (std::string_view), which borrows it: a
    // temporary `String` is refused, since the view would outlive it.
    // `std::string(s)` copies the text through this view.
    template <text::ForeignView V>
    operator V() const& noexcept {
        return V(data(), len());
    }
    template <text::ForeignView V>
    operator V() const&& = delete;
    bool is_char_boundary(usize index) const { return chars::is_char_boundary(as_str(), index); }

    // The bytes, for a caller that keeps them UTF-8.
    Vec<u8>& as_mut_vec() { return vec_; }

    void reserve(usize additional) { vec_.reserve(additional); }
    void reserve_exact(usize additional) { vec_.reserve_exact(additional); }
    Result<Unit, alloc::TryReserveError> try_reserve(usize additional) { return vec_.try_reserve(additional); }
    Result<Unit, alloc::TryReserveError> try_reserve_exact(usize additional) {
        return vec_.try_reserve_exact(additional);
    }
    void shrink_to_fit() { vec_.shrink_to_fit(); }
    void shrink_to(usize min_capacity) { vec_.shrink_to(min_capacity); }

    void push(char32_t c) {
        if (static_cast<u32>(c) < 0x80) {
            vec_.push(static_cast<u8>(c));
            return;
        }
        const chars::EncodedUtf8 e = chars::encode_utf8(c);
        vec_.extend_from_slice(Slice<const u8>(e.bytes, e.len));
    }
    void push_str(str s) { vec_.extend_from_slice(Slice<const u8>(s.bytes(), s.len())); }

    // The last character, removed; None when empty.
    Option<char32_t> pop();
    // Removes and returns the character at byte index `index`. Panics with
    // "cannot remove a char from the end of a string" at the end, and with
    // the slicing message when `index` is past the end or inside a character.
    char32_t remove(usize index, Location loc = Location::caller());
    // Inserts at byte index `index`; panics with "assertion failed:
    // is_char_boundary(index)" unless it is a character boundary.
    void insert(usize index, char32_t c, Location loc = Location::caller());
    void insert_str(usize index, str s, Location loc = Location::caller());
    // Inserts raw bytes at `index`; the caller has checked that the index is
    // a character boundary and keeps the text UTF-8.
    void insert_bytes(usize index, Slice<const u8> bytes);
    // Cuts the text to `new_len` bytes; nothing happens when it is not
    // shorter. Panics with "assertion failed: is_char_boundary(new_len)"
    // when the cut would split a character.
    void truncate(usize new_len, Location loc = Location::caller());
    void clear() { vec_.clear(); }

    // Removes the byte range [start, end) when the returned `Drain` is
    // dropped, yielding its characters meanwhile. The range must lie on
    // character boundaries inside the text (else the slicing panic); the
    // string must not be used while the `Drain` lives.
    Drain drain(usize start, usize end, Location loc = Location::caller());

    // Gives the byte vector up unchanged.
    Vec<u8> into_bytes() && { return static_cast<Vec<u8>&&>(vec_); }
    // Shrinks the buffer to the length and gives it up as a boxed str.
    BoxedStr into_boxed_str() &&;
    // Gives up the buffer: pointer, length, capacity. The string becomes empty.
    RawParts into_raw_parts() {
        Vec<u8>::RawParts p = vec_.into_raw_parts();
        return RawParts{p.ptr, p.length, p.capacity};
    }

    friend bool operator==(const String& a, const String& b) { return a.as_str() == b.as_str(); }
    friend bool operator==(const String& a, str b) { return a.as_str() == b; }
    // The order of the texts (byte-wise, which is code-point order).
    friend std::strong_ordering operator<=>(const String& a, const String& b) { return a.as_str() <=> b.as_str(); }
    friend std::strong_ordering operator<=>(const String& a, str b) { return a.as_str() <=> b; }
    template <text::ForeignText T>
    friend bool operator==(const String& a, const T& b) {
        return a.as_str() == b;
    }

private:
    explicit String(Vec<u8>&& bytes) : vec_(static_cast<Vec<u8>&&>(bytes)) {}

    Vec<u8> vec_;
};

namespace text {

// Makes `target` a copy of `source`, reusing the target's buffer: its first
// bytes are overwritten, the rest truncated or appended as needed.
void clone_into(str source, String& target);

}  // namespace text

// A `fmt::Write` sink that appends to a `String`.
class StringWriter final : public fmt::Write {
public:
    explicit StringWriter(String& target) : target_(&target) {}
    fmt::Result write_str(str s) override {
        // Formatted pieces are short: with room to spare they are copied
        // inline, without the general append.
        Vec<u8>& bytes = target_->as_mut_vec();
        const usize n = s.len();
        if (n <= bytes.capacity() - bytes.len()) [[likely]] {
            mem::copy_short(bytes.data() + bytes.len(), s.bytes(), n);
            bytes.set_len(bytes.len() + n);
        } else {
            target_->push_str(s);
        }
        return fmt::ok();
    }
    fmt::Result write_char(char32_t c) override {
        Vec<u8>& bytes = target_->as_mut_vec();
        if (c < 0x80 && bytes.len() < bytes.capacity()) [[likely]] {
            bytes.data()[bytes.len()] = static_cast<u8>(c);
            bytes.set_len(bytes.len() + 1);
        } else {
            target_->push(c);
        }
        return fmt::ok();
    }
    // The string's spare capacity; a request that needs the buffer to grow
    // is refused, so that a short number never causes a reallocation of its
    // own (the write that follows grows the string as any append would).
    char* reserve(usize n) override {
        Vec<u8>& bytes = target_->as_mut_vec();
        if (n > bytes.capacity() - bytes.len()) return nullptr;
        return reinterpret_cast<char*>(bytes.data() + bytes.len());
    }
    void commit(usize n) override {
        Vec<u8>& bytes = target_->as_mut_vec();
        bytes.set_len(bytes.len() + n);
    }

private:
    String* target_;
};

}  // namespace quon

namespace quon::fmt {

// The text, padded like any `str`.
template <>
struct Impl<String, Display> {
    static Result fmt(const String& s, Formatter& f) { return Impl<str, Display>::fmt(s.as_str(), f); }
};
// The text quoted and escaped, as a `str` prints.
template <>
struct Impl<String, Debug> {
    static Result fmt(const String& s, Formatter& f) { return Impl<str, Debug>::fmt(s.as_str(), f); }
};

}  // namespace quon::fmt
