// Iterators over the characters and bytes of a `str`: `Chars`,
// `CharIndices` (characters with their byte positions) and `Bytes`. All are
// double-ended; none allocates.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/iter/cursor.hpp"
#include "base/iter/size_hint.hpp"
#include "base/option/option.hpp"
#include "base/str/str.hpp"
#include "base/str/utf8_decode.hpp"

namespace quon::text {

class Chars : public iter::Iterable<Chars, char32_t> {
public:
    explicit Chars(str s) : p_(s.bytes()), end_(s.bytes() + s.len()) {}

    Option<char32_t> next() {
        if (p_ == end_) return None;
        return Some(detail::next_code_point(p_));
    }
    Option<char32_t> next_back() {
        if (p_ == end_) return None;
        return Some(detail::next_code_point_reverse(end_));
    }
    // The characters not yet yielded.
    str as_str() const { return str::from_utf8_unchecked(p_, static_cast<usize>(end_ - p_)); }
    usize remaining_bytes() const { return static_cast<usize>(end_ - p_); }
    // Between a quarter of the remaining bytes (rounded up) and all of them.
    iter::SizeHint size_hint() const {
        const usize n = remaining_bytes();
        return iter::SizeHint{(n + 3) / 4, Some(n)};
    }

private:
    const u8* p_;
    const u8* end_;
};

struct CharIndex {
    usize index;  // byte position of the character
    char32_t ch;
    friend constexpr bool operator==(CharIndex, CharIndex) = default;
};

class CharIndices : public iter::Iterable<CharIndices, CharIndex> {
public:
    explicit CharIndices(str s) : front_offset(0), iter(s) {}
    CharIndices(usize offset, Chars rest) : front_offset(offset), iter(rest) {}

    Option<CharIndex> next() {
        const usize before = iter.remaining_bytes();
        Option<char32_t> c = iter.next();
        if (c.is_none()) return None;
        const usize index = front_offset;
        front_offset += before - iter.remaining_bytes();
        return Some(CharIndex{index, c.value()});
    }
    Option<CharIndex> next_back() {
        Option<char32_t> c = iter.next_back();
        if (c.is_none()) return None;
        return Some(CharIndex{front_offset + iter.remaining_bytes(), c.value()});
    }
    // Byte position of the next character from the front.
    usize offset() const { return front_offset; }
    str as_str() const { return iter.as_str(); }

    usize front_offset;
    Chars iter;
};

class Bytes : public iter::Iterable<Bytes, u8> {
public:
    explicit Bytes(str s) : p_(s.bytes()), end_(s.bytes() + s.len()) {}
    Option<u8> next() {
        if (p_ == end_) return None;
        return Some(*p_++);
    }
    Option<u8> next_back() {
        if (p_ == end_) return None;
        return Some(*--end_);
    }
    usize len() const { return static_cast<usize>(end_ - p_); }

private:
    const u8* p_;
    const u8* end_;
};

inline Chars chars(str s) { return Chars(s); }
inline CharIndices char_indices(str s) { return CharIndices(s); }
inline Bytes bytes(str s) { return Bytes(s); }

}  // namespace quon::text

namespace quon::fmt {
// `Chars(['a', 'b'])`: the remaining characters as a list.
template <>
struct Impl<text::Chars, Debug> {
    static Result fmt(const text::Chars& c, Formatter& f);
};
template <>
struct Impl<text::CharIndices, Debug> {
    static Result fmt(const text::CharIndices& c, Formatter& f);
};
// `Bytes([97, 98])`: the remaining bytes as a list of numbers.
template <>
struct Impl<text::Bytes, Debug> {
    static Result fmt(const text::Bytes& b, Formatter& f);
};
}  // namespace quon::fmt
