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

    friend constexpr bool operator==(str a, str b) {
        if (a.len_ != b.len_) return false;
        for (usize i = 0; i < a.len_; ++i)
            if (a.ptr_[i] != b.ptr_[i]) return false;
        return true;
    }

private:
    constexpr str(const char* ptr, usize len) : ptr_(ptr), len_(len) {}

    const char* ptr_;
    usize len_;
};

}  // namespace quon
