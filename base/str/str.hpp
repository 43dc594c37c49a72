// `str`: a borrowed view of well-formed UTF-8 bytes (pointer and byte length).
//
// The view never owns its bytes. Every constructor except `from_utf8_unchecked`
// and the literal constructor is fallible and lives with the validator; a
// `str` built here is trusted to hold valid UTF-8.
#pragma once

#include "base/core/types.hpp"

namespace quon {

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

    constexpr const char* data() const { return ptr_; }
    const u8* bytes() const { return reinterpret_cast<const u8*>(ptr_); }
    constexpr usize len() const { return len_; }
    constexpr bool is_empty() const { return len_ == 0; }

    constexpr const char* begin() const { return ptr_; }
    constexpr const char* end() const { return ptr_ + len_; }

    // Byte range [from, to) without bounds or boundary checks; the caller
    // guarantees both ends are character boundaries inside the text.
    constexpr str slice_unchecked(usize from, usize to) const { return str(ptr_ + from, to - from); }

    friend constexpr bool operator==(str a, str b) { return a.len_ == b.len_ && compare_bytes(a, b, a.len_) == 0; }

    // Byte-wise lexicographic order, which for UTF-8 is the order of the
    // code points.
    friend constexpr bool operator<(str a, str b) {
        const int c = compare_bytes(a, b, a.len_ < b.len_ ? a.len_ : b.len_);
        return c < 0 || (c == 0 && a.len_ < b.len_);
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
