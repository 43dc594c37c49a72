// `str`: a borrowed view of well-formed UTF-8 bytes (pointer and byte length).
//
// The view never owns its bytes. Every constructor except `from_utf8_unchecked`
// and the literal constructor is fallible and lives with the validator; a
// `str` built here is trusted to hold valid UTF-8.
//
// Standard text types meet it both ways: a `str` converts implicitly to
// `std::string_view` (it never fails), compares equal to a standard text of
// the same bytes, and `str::from_utf8(std_text)` views a standard text's
// bytes once they are checked (see foreign_text.hpp for what counts as one).
#pragma once

#include <compare>
#include <type_traits>

#include "base/core/types.hpp"
#include "base/str/foreign_text.hpp"

namespace quon {

namespace text::detail {
// The check behind `str::from_utf8` of a standard text; defined with the
// validator (validation.hpp), which the call needs.
template <class T>
struct Utf8Check;
}  // namespace text::detail

class str {
public:
    constexpr str() : ptr_(""), len_(0) {}

    // From a string literal; the terminating zero is not part of the text.
    template <usize N>
    constexpr str(const char (&literal)[N]) : ptr_(literal), len_(N - 1) {}

    // Trusts the caller that [ptr, ptr + len) is valid UTF-8.
    static constexpr str from_utf8_unchecked(const char* ptr, usize len) { return str(ptr, len); }
    static str from_utf8_unchecked(const u8* ptr, usize len) {
        return str(reinterpret_cast<const char*>(ptr), len);
    }

    // A zero-terminated text known to be UTF-8 (compiler-recorded file names).
    static constexpr str from_c_str(const char* s) { return str(s, __builtin_strlen(s)); }

    // The bytes of a standard text (std::string, std::string_view) when
    // they are UTF-8, else the `Utf8Error` saying where they stop being so.
    // The view borrows the text's bytes, so a temporary owning string is
    // refused at compile time.
    template <text::ForeignText T>
    static auto from_utf8(const T& t) -> decltype(text::detail::Utf8Check<T>::run(t)) {
        return text::detail::Utf8Check<T>::run(t);
    }
    template <text::ForeignText T>
        requires(!std::is_trivially_copyable_v<T>)
    static void from_utf8(const T&&) = delete;

    constexpr const char* data() const { return ptr_; }
    const u8* bytes() const { return reinterpret_cast<const u8*>(ptr_); }
    constexpr usize len() const { return len_; }
    constexpr bool is_empty() const { return len_ == 0; }
    // The names generic C++ code expects, beside `len` and `is_empty`.
    constexpr usize size() const { return len_; }
    constexpr bool empty() const { return len_ == 0; }

    // The same bytes as a standard view (std::string_view).
    template <text::ForeignView V>
    constexpr operator V() const noexcept {
        return V(ptr_, len_);
    }

    constexpr const char* begin() const { return ptr_; }
    constexpr const char* end() const { return ptr_ + len_; }

    // Byte range [from, to) without bounds or boundary checks; the caller
    // guarantees both ends are character boundaries inside the text.
    constexpr str slice_unchecked(usize from, usize to) const { return str(ptr_ + from, to - from); }

    friend constexpr bool operator==(str a, str b) { return a.len_ == b.len_ && compare_bytes(a, b, a.len_) == 0; }
    // Byte equality with a standard text, whether or not that is UTF-8.
    template <text::ForeignText T>
    friend constexpr bool operator==(str a, const T& b) {
        return a.len_ == static_cast<usize>(b.size()) && compare_bytes(a, str(b.data(), b.size()), a.len_) == 0;
    }

    // Byte-wise lexicographic order, which for UTF-8 is the order of the
    // code points; `<=>` gives the same order for generic code (ordered maps,
    // std::ranges::sort).
    friend constexpr bool operator<(str a, str b) {
        const int c = compare_bytes(a, b, a.len_ < b.len_ ? a.len_ : b.len_);
        return c < 0 || (c == 0 && a.len_ < b.len_);
    }
    friend constexpr std::strong_ordering operator<=>(str a, str b) {
        const int c = compare_bytes(a, b, a.len_ < b.len_ ? a.len_ : b.len_);
        if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
        return a.len_ <=> b.len_;
    }
    friend constexpr bool operator>(str a, str b) { return b < a; }
    friend constexpr bool operator<=(str a, str b) { return !(b < a); }
    friend constexpr bool operator>=(str a, str b) { return !(a < b); }

private:
    constexpr str(const char* ptr, usize len) : ptr_(ptr), len_(len) {}

    // memcmp of the first n bytes, usable in constant evaluation too.
    static constexpr int compare_bytes(str a, str b, usize n) {
        if (__builtin_is_constant_evaluated()) {
            for (usize i = 0; i < n; ++i) {
                const u8 x = static_cast<u8>(a.ptr_[i]), y = static_cast<u8>(b.ptr_[i]);
                if (x != y) return x < y ? -1 : 1;
            }
            return 0;
        }
        return n == 0 ? 0 : __builtin_memcmp(a.ptr_, b.ptr_, n);
    }

    const char* ptr_;
    usize len_;
};

}  // namespace quon
