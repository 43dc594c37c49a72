// `BoxedStr`: an owned text of fixed length (pointer and byte length).
//
// Its block holds exactly the text: `length` bytes aligned to 1, freed with
// that layout. The empty text holds no block, only the dangling pointer 1.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/basic_impls.hpp"
#include "base/str/escape.hpp"
#include "base/str/str.hpp"
#include "heap/alloc/global.hpp"

namespace quon {

class BoxedStr {
public:
    BoxedStr() : ptr_(reinterpret_cast<u8*>(usize{1})), len_(0) {}
    // Takes over a block of exactly `length` bytes of UTF-8 (none for 0).
    static BoxedStr from_raw(u8* ptr, usize length) { return BoxedStr(ptr, length); }

    BoxedStr(BoxedStr&& other) : ptr_(other.ptr_), len_(other.len_) { other.reset_to_empty(); }
    BoxedStr& operator=(BoxedStr&& other) {
        if (this != &other) {
            release();
            ptr_ = other.ptr_;
            len_ = other.len_;
            other.reset_to_empty();
        }
        return *this;
    }
    BoxedStr(const BoxedStr&) = delete;
    BoxedStr& operator=(const BoxedStr&) = delete;
    ~BoxedStr() { release(); }

    str as_str() const { return str::from_utf8_unchecked(ptr_, len_); }
    usize len() const { return len_; }

    // Gives up the block; this box becomes empty.
    u8* into_raw() {
        u8* p = ptr_;
        reset_to_empty();
        return p;
    }

private:
    BoxedStr(u8* ptr, usize length) : ptr_(ptr), len_(length) {}
    void reset_to_empty() {
        ptr_ = reinterpret_cast<u8*>(usize{1});
        len_ = 0;
    }
    void release() {
        if (len_ != 0) __quon_dealloc(ptr_, len_, 1);
    }

    u8* ptr_;
    usize len_;
};

}  // namespace quon

namespace quon::fmt {

// Both forms show the text, as a `str` does.
template <>
struct Impl<BoxedStr, Display> {
    static Result fmt(const BoxedStr& s, Formatter& f) { return Impl<str, Display>::fmt(s.as_str(), f); }
};
template <>
struct Impl<BoxedStr, Debug> {
    static Result fmt(const BoxedStr& s, Formatter& f) { return Impl<str, Debug>::fmt(s.as_str(), f); }
};

}  // namespace quon::fmt
