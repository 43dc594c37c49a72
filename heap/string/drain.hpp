// `Drain`: the characters of a byte range of a `String`, removed from the
// string when the `Drain` is dropped.
#pragma once

#include "base/chars/utf8.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/iter/cursor.hpp"
#include "base/option/option.hpp"
#include "base/str/str.hpp"
#include "heap/string/string.hpp"

namespace quon {

class Drain : public iter::Iterable<Drain, char32_t> {
public:
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;

    // Removes the range: the bytes after it move down to its start.
    ~Drain();

    // The part of the range not yet yielded.
    str as_str() const { return str::from_utf8_unchecked(front_, static_cast<usize>(back_ - front_)); }

    Option<char32_t> next() {
        if (front_ == back_) return None;
        usize width = 0;
        const char32_t c = chars::decode_utf8_unchecked(front_, &width);
        front_ += width;
        return Some(c);
    }
    Option<char32_t> next_back() {
        if (front_ == back_) return None;
        usize width = 0;
        const char32_t c = chars::decode_last_utf8_unchecked(back_, &width);
        back_ -= width;
        return Some(c);
    }

    // At least a character per 4 bytes left, at most one per byte.
    usize size_hint_lower() const { return (static_cast<usize>(back_ - front_) + 3) / 4; }
    usize size_hint_upper() const { return static_cast<usize>(back_ - front_); }

private:
    friend class String;
    Drain(String* string, usize start, usize end)
        : string_(string),
          start_(start),
          end_(end),
          front_(string->as_bytes().data() + start),
          back_(string->as_bytes().data() + end) {}

    String* string_;
    usize start_;
    usize end_;
    const u8* front_;  // the characters not yet yielded: [front_, back_)
    const u8* back_;
};

}  // namespace quon

namespace quon::fmt {

// `Drain("rest")`: the part not yet yielded, quoted and escaped.
template <>
struct Impl<Drain, Debug> {
    static Result fmt(const Drain& d, Formatter& f);
};

}  // namespace quon::fmt
