// `ascii::escape_default(byte)`: the escaped form of one byte as an iterator
// of one to four ASCII bytes.
//
//   TAB, LF, CR         \t \n \r
//   " ' \               a backslash and the byte
//   0x20-0x7E otherwise the byte itself
//   every other byte    \x and two lower-case hexadecimal digits
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/iter/cursor.hpp"
#include "base/iter/size_hint.hpp"
#include "base/option/option.hpp"

namespace quon::ascii {

class EscapeDefault : public iter::Iterable<EscapeDefault, u8> {
public:
    constexpr Option<u8> next() {
        if (start_ == end_) return None;
        return Some(data_[start_++]);
    }
    constexpr Option<u8> next_back() {
        if (start_ == end_) return None;
        return Some(data_[--end_]);
    }
    // Skips n bytes and yields the next one; past the end, the iterator is
    // left empty.
    constexpr Option<u8> nth(usize n) {
        if (n >= len()) {
            start_ = end_;
            return None;
        }
        start_ = static_cast<u8>(start_ + n);
        return next();
    }
    constexpr Option<u8> last() const {
        if (start_ == end_) return None;
        return Some(data_[end_ - 1]);
    }
    constexpr usize len() const { return static_cast<usize>(end_ - start_); }
    constexpr iter::SizeHint size_hint() const { return iter::exact_size(len()); }

    // The bytes still to be yielded, in order; `len()` of them.
    constexpr const u8* remaining() const { return data_ + start_; }

private:
    friend constexpr EscapeDefault escape_default(u8 byte);
    constexpr EscapeDefault(u8 a, u8 b, u8 c, u8 d, u8 len) : data_{a, b, c, d}, start_(0), end_(len) {}

    u8 data_[4];
    u8 start_;  // the live bytes are data_[start_, end_)
    u8 end_;
};

constexpr EscapeDefault escape_default(u8 byte) {
    switch (byte) {
        case '\t':
            return EscapeDefault('\\', 't', 0, 0, 2);
        case '\r':
            return EscapeDefault('\\', 'r', 0, 0, 2);
        case '\n':
            return EscapeDefault('\\', 'n', 0, 0, 2);
        case '\\':
        case '\'':
        case '"':
            return EscapeDefault('\\', byte, 0, 0, 2);
        default:
            break;
    }
    if (byte >= 0x20 && byte <= 0x7E) return EscapeDefault(byte, 0, 0, 0, 1);
    constexpr char hex[] = "0123456789abcdef";
    return EscapeDefault('\\', 'x', static_cast<u8>(hex[byte >> 4]), static_cast<u8>(hex[byte & 0xF]), 4);
}

}  // namespace quon::ascii

namespace quon::fmt {

// Display: the bytes still to be yielded, not consumed.
template <>
struct Impl<ascii::EscapeDefault, Display> {
    static Result fmt(const ascii::EscapeDefault& e, Formatter& f);
};
// Debug: "EscapeDefault { .. }", padded.
template <>
struct Impl<ascii::EscapeDefault, Debug> {
    static Result fmt(const ascii::EscapeDefault& e, Formatter& f);
};

}  // namespace quon::fmt
