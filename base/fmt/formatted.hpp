// A number rendered as a sign text plus a list of parts, the form in which
// the exponent and floating-point writers hand their output to
// `Formatter::pad_formatted_parts`.
#pragma once

#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "base/str/str.hpp"

namespace quon::fmt {

class Part {
public:
    enum class Kind : u8 { Zero, Num, Copy };

    // `count` zero digits.
    static constexpr Part zero(usize count) { return Part(Kind::Zero, count, nullptr); }
    // A small number written in decimal (1 to 5 digits).
    static constexpr Part num(u16 value) { return Part(Kind::Num, value, nullptr); }
    // Bytes written as they are.
    static constexpr Part copy(const u8* bytes, usize len) { return Part(Kind::Copy, len, bytes); }

    constexpr Kind kind() const { return kind_; }
    constexpr usize zero_count() const { return n_; }
    constexpr u16 num_value() const { return static_cast<u16>(n_); }
    constexpr Slice<const u8> copy_bytes() const { return Slice<const u8>(bytes_, n_); }

    // Number of bytes this part writes.
    constexpr usize len() const {
        switch (kind_) {
            case Kind::Zero:
            case Kind::Copy:
                return n_;
            case Kind::Num:
                return n_ < 10 ? 1 : n_ < 100 ? 2 : n_ < 1000 ? 3 : n_ < 10000 ? 4 : 5;
        }
        return 0;
    }

    // Writes the part into `out`; None when `out` is too short.
    Option<usize> write(u8* out, usize out_len) const;

private:
    constexpr Part(Kind kind, usize n, const u8* bytes) : kind_(kind), n_(n), bytes_(bytes) {}

    Kind kind_;
    usize n_;  // zero count, number value or byte length
    const u8* bytes_;
};

struct Formatted {
    str sign;
    Slice<const Part> parts;

    constexpr usize len() const {
        usize n = sign.len();
        for (const Part& p : parts) n += p.len();
        return n;
    }
    // Writes sign and parts into `out`; None when `out` is too short.
    Option<usize> write(u8* out, usize out_len) const;
};

}  // namespace quon::fmt
