// `EncodeUtf16`: the UTF-16 units of a `str`, one at a time.
#pragma once

#include "base/chars/utf16.hpp"
#include "base/chars/utf8.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/iter/cursor.hpp"
#include "base/option/option.hpp"
#include "base/str/str.hpp"

namespace quon::text {

class EncodeUtf16 : public iter::Iterable<EncodeUtf16, u16> {
public:
    explicit EncodeUtf16(str s) : pos_(s.bytes()), end_(s.bytes() + s.len()), extra_(0) {}

    // The next unit: the pending low surrogate first, else the next
    // character's single unit or its high surrogate (keeping the low one).
    Option<u16> next() {
        if (extra_ != 0) {
            const u16 low = extra_;
            extra_ = 0;
            return Some(low);
        }
        if (pos_ == end_) return None;
        usize width = 0;
        const char32_t c = chars::decode_utf8_unchecked(pos_, &width);
        pos_ += width;
        u16 units[2];
        if (chars::encode_utf16_raw(c, units) == 2) extra_ = units[1];
        return Some(units[0]);
    }

    // At least a unit per 3 bytes left (plus the pending one), at most a unit per byte.
    usize size_hint_lower() const { return (static_cast<usize>(end_ - pos_) + 2) / 3 + (extra_ != 0); }
    usize size_hint_upper() const { return static_cast<usize>(end_ - pos_) + (extra_ != 0); }

private:
    const u8* pos_;
    const u8* end_;
    u16 extra_;  // a pending low surrogate; 0 when none
};

inline EncodeUtf16 encode_utf16(str s) { return EncodeUtf16(s); }

}  // namespace quon::text

namespace quon::fmt {

// "EncodeUtf16 { .. }", padded.
template <>
struct Impl<text::EncodeUtf16, Debug> {
    static Result fmt(const text::EncodeUtf16&, Formatter& f);
};

}  // namespace quon::fmt
