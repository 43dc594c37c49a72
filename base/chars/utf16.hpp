// UTF-16 encoding and decoding of characters.
//
// A character below U+10000 is one 16-bit unit; any other is the surrogate
// pair 0xD800 | (c - 0x10000) >> 10, then 0xDC00 | (c - 0x10000) & 0x3FF.
// A surrogate unit without its partner decodes as `DecodeUtf16Error`.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/iter/cursor.hpp"
#include "base/option/option.hpp"
#include "base/result/result.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"

namespace quon::chars {

constexpr usize len_utf16(char32_t c) { return static_cast<u32>(c) < 0x10000 ? 1 : 2; }

// Writes the UTF-16 form of `c` (1 or 2 units) to `dst`; returns its length.
constexpr usize encode_utf16_raw(char32_t c, u16* dst) {
    u32 v = static_cast<u32>(c);
    if (v < 0x10000) {
        dst[0] = static_cast<u16>(v);
        return 1;
    }
    v -= 0x10000;
    dst[0] = static_cast<u16>(0xD800 | (v >> 10));
    dst[1] = static_cast<u16>(0xDC00 | (v & 0x3FF));
    return 2;
}

constexpr bool is_high_surrogate(u16 u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low_surrogate(u16 u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A surrogate unit found without its partner.
class DecodeUtf16Error {
public:
    explicit constexpr DecodeUtf16Error(u16 code) : code_(code) {}
    constexpr u16 unpaired_surrogate() const { return code_; }
    friend constexpr bool operator==(DecodeUtf16Error a, DecodeUtf16Error b) { return a.code_ == b.code_; }

private:
    u16 code_;
};

inline str description(const DecodeUtf16Error&) { return "unpaired surrogate found"; }

// Iterator over the characters of UTF-16 units: each step yields a
// character, or the error for a lone surrogate. A high surrogate that is not
// followed by a low one yields its error, and the unit after it is decoded
// on its own at the next step.
class DecodeUtf16 : public iter::Iterable<DecodeUtf16, Result<char32_t, DecodeUtf16Error>> {
public:
    explicit DecodeUtf16(Slice<const u16> units) : units_(units), pos_(0) {}

    Option<Result<char32_t, DecodeUtf16Error>> next() {
        if (pos_ == units_.len()) return None;
        const u16 u = units_.data()[pos_++];
        if (u < 0xD800 || u > 0xDFFF) return Some(Result<char32_t, DecodeUtf16Error>(Ok(static_cast<char32_t>(u))));
        if (is_high_surrogate(u) && pos_ < units_.len() && is_low_surrogate(units_.data()[pos_])) {
            const u16 low = units_.data()[pos_++];
            const u32 c = 0x10000 + ((static_cast<u32>(u) - 0xD800) << 10) + (static_cast<u32>(low) - 0xDC00);
            return Some(Result<char32_t, DecodeUtf16Error>(Ok(static_cast<char32_t>(c))));
        }
        return Some(Result<char32_t, DecodeUtf16Error>(Err(DecodeUtf16Error(u))));
    }

    // Lower and upper bound of the number of remaining steps.
    usize size_hint_lower() const { return (units_.len() - pos_ + 1) / 2; }
    usize size_hint_upper() const { return units_.len() - pos_; }

private:
    Slice<const u16> units_;
    usize pos_;
};

inline DecodeUtf16 decode_utf16(Slice<const u16> units) { return DecodeUtf16(units); }

}  // namespace quon::chars

namespace quon::fmt {

// "unpaired surrogate found: {:x}".
template <>
struct Impl<chars::DecodeUtf16Error, Display> {
    static Result fmt(const chars::DecodeUtf16Error& e, Formatter& f);
};
// `DecodeUtf16Error { code: 55357 }`.
template <>
struct Impl<chars::DecodeUtf16Error, Debug> {
    static Result fmt(const chars::DecodeUtf16Error& e, Formatter& f);
};

}  // namespace quon::fmt
