/*
 * Lays out generated decimal digits as the parts of a formatted float, and gives the types
 * involved their Debug output. The renderers in the header decode a value, take its sign text from
 * determine_sign, run a digit generator and pass digits and exponent to digits_to_dec_str or
 * digits_to_exp_str; non-finite values go to detail::special instead. The returned slices view the
 * caller's parts array, which must therefore outlive them. round_up stands apart and edits a digit
 * buffer in place.
 */
#include "base/num/flt2dec/flt2dec.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/basic_impls.hpp"
#include "base/fmt/num.hpp"

namespace quon::num::flt2dec {

using detail::text;

str determine_sign(Sign sign, const FullDecoded& decoded, bool negative) {
    switch (decoded.kind) {
        case FullDecoded::Kind::Nan:
            return "";
        case FullDecoded::Kind::Zero:
            // Only zero tells the Raw policies from the plain ones: -0.0 gives an empty text for
            // Minus, "-" for MinusRaw, "+" for MinusPlus and "-" for MinusPlusRaw.
            switch (sign) {
                case Sign::Minus:
                    return "";
                case Sign::MinusRaw:
                    return negative ? str("-") : str("");
                case Sign::MinusPlus:
                    return "+";
                case Sign::MinusPlusRaw:
                    return negative ? str("-") : str("+");
            }
            return "";
        // Finite and infinite values share this branch.
        default:
            if (negative) return "-";
            return (sign == Sign::MinusPlus || sign == Sign::MinusPlusRaw) ? str("+") : str("");
    }
}

Option<u8> round_up(Slice<u8> d) {
    // Skips the trailing nines, which the carry turns into zeros: 1299 stops at i = 2, the 2
    // becomes 3 and the result is 1300.
    usize i = d.len();
    while (i > 0 && d.data()[i - 1] == '9') --i;
    if (i > 0) {
        // d[i-1] is the last digit that is not '9'.
        d.data()[i - 1] = static_cast<u8>(d.data()[i - 1] + 1);
        for (usize j = i; j < d.len(); ++j) d.data()[j] = '0';
        return None;
    }
    if (d.len() > 0) {
        // All nines: 99..9 becomes 100..0 and one more zero is due.
        d.data()[0] = '1';
        for (usize j = 1; j < d.len(); ++j) d.data()[j] = '0';
        // The value stays right only if the caller also raises the exponent: 0.999 x 10^k becomes
        // 0.1000 x 10^(k+1).
        return Some(u8{'0'});
    }
    // With no digits, one unit in the last place of 0.<nothing> x 10^k is 10^k itself, which is
    // 0.1 x 10^(k+1).
    return Some(u8{'1'});
}

namespace {
Part copy_of(Slice<const u8> s) { return Part::copy(s.data(), s.len()); }
}  // namespace

// The position of the decimal point relative to the digits picks one of three layouts. frac_digits
// is a minimum that only adds zeros; digits are never cut or rounded here.
Slice<const Part> digits_to_dec_str(Slice<const u8> buf, i16 exp, usize frac_digits, Slice<Part> parts) {
    QUON_ASSERT(!buf.is_empty());
    if (!(buf.data()[0] > '0')) [[unlikely]]
        panicking::panic("assertion failed: buf[0] > b\\'0\\'");
    QUON_ASSERT(parts.len() >= 4);
    Part* p = parts.data();
    const usize len = buf.len();

    // The point lies before the digits: 12 with exp -1 is 0.012. The exponent is widened to i32
    // before negation so that -32768 has a positive counterpart.
    if (exp <= 0) {
        // 0.<zeros><digits>[<zeros>]
        const usize minus_exp = static_cast<usize>(-static_cast<i32>(exp));
        p[0] = text("0.", 2);
        p[1] = Part::zero(minus_exp);
        p[2] = copy_of(buf);
        // Testing frac_digits > len first keeps the unsigned subtraction from wrapping. For 12
        // with exp -1 and five fractional digits, 5 - 2 = 3 exceeds the one leading zero, so two
        // zeros follow: 0.01200.
        if (frac_digits > len && frac_digits - len > minus_exp) {
            p[3] = Part::zero((frac_digits - len) - minus_exp);
            return Slice<const Part>(p, 4);
        }
        return Slice<const Part>(p, 3);
    }
    const usize e = static_cast<usize>(exp);
    // The point falls inside the digits: 1234 with exp 2 is 12.34, and frac_digits 3 adds one zero
    // for 12.340.
    if (e < len) {
        // <digits>.<digits>[<zeros>]
        p[0] = copy_of(buf.slice_unchecked(0, e));
        p[1] = text(".", 1);
        p[2] = copy_of(buf.slice_unchecked(e, len));
        if (frac_digits > len - e) {
            p[3] = Part::zero(frac_digits - (len - e));
            return Slice<const Part>(p, 4);
        }
        return Slice<const Part>(p, 3);
    }
    // <digits><zeros>[.<zeros>]
    p[0] = copy_of(buf);
    // Here e >= len, so the count cannot wrap, and it is zero when the point comes right after the
    // last digit. 12 with exp 4 is 1200, or 1200.0 with one fractional digit.
    p[1] = Part::zero(e - len);
    if (frac_digits > 0) {
        p[2] = text(".", 1);
        p[3] = Part::zero(frac_digits);
        return Slice<const Part>(p, 4);
    }
    return Slice<const Part>(p, 2);
}

// Parts are appended through n because the point, the remaining digits and the padding are
// optional; the result has three to six parts.
Slice<const Part> digits_to_exp_str(Slice<const u8> buf, i16 exp, usize min_ndigits, bool upper,
                                    Slice<Part> parts) {
    QUON_ASSERT(!buf.is_empty());
    if (!(buf.data()[0] > '0')) [[unlikely]]
        panicking::panic("assertion failed: buf[0] > b\\'0\\'");
    QUON_ASSERT(parts.len() >= 6);
    Part* p = parts.data();
    usize n = 0;
    p[n++] = copy_of(buf.slice_unchecked(0, 1));
    // A single digit still needs the point when padding is due: 5 with min_ndigits 3 gives "5",
    // ".", an empty copy and two zeros, so 5.00.
    if (buf.len() > 1 || min_ndigits > 1) {
        p[n++] = text(".", 1);
        p[n++] = copy_of(buf.slice_unchecked(1, buf.len()));
        if (min_ndigits > buf.len()) p[n++] = Part::zero(min_ndigits - buf.len());
    }
    // 0.1234 x 10^exp = 1.234 x 10^(exp-1)
    const i32 x = static_cast<i32>(exp) - 1;
    // The number part takes an unsigned value, so the minus sign goes into the marker text. Even
    // exp -32768 works: x is -32769 in i32, and 32769 fits u16.
    if (x < 0) {
        p[n++] = text(upper ? "E-" : "e-", 2);
        p[n++] = Part::num(static_cast<u16>(-x));
    } else {
        p[n++] = text(upper ? "E" : "e", 1);
        p[n++] = Part::num(static_cast<u16>(x));
    }
    return Slice<const Part>(p, n);
}

namespace detail {

// Any kind other than Nan is printed as inf, so callers must have handled zero and finite values
// before. The sign passed in is dropped for NaN.
Formatted special(FullDecoded::Kind kind, str sign, Slice<Part> parts) {
    QUON_ASSERT(!parts.is_empty());
    if (kind == FullDecoded::Kind::Nan) {
        parts.data()[0] = text("NaN", 3);
        return Formatted{"", Slice<const Part>(parts.data(), 1)};
    }
    parts.data()[0] = text("inf", 3);
    return Formatted{sign, Slice<const Part>(parts.data(), 1)};
}

// Writes up to two parts without checking the length; the renderers that call it have already
// asserted room for four.
Formatted zero_fixed(str sign, usize frac_digits, Slice<Part> parts) {
    if (frac_digits > 0) {
        parts.data()[0] = text("0.", 2);
        parts.data()[1] = Part::zero(frac_digits);
        return Formatted{sign, Slice<const Part>(parts.data(), 2)};
    }
    parts.data()[0] = text("0", 1);
    return Formatted{sign, Slice<const Part>(parts.data(), 1)};
}

}  // namespace detail

}  // namespace quon::num::flt2dec

namespace quon::fmt {

using quon::num::flt2dec::Decoded;
using quon::num::flt2dec::FullDecoded;

Result Impl<Decoded, Debug>::fmt(const Decoded& d, Formatter& f) {
    return f.debug_struct("Decoded")
        .field("mant", d.mant)
        .field("minus", d.minus)
        .field("plus", d.plus)
        .field("exp", d.exp)
        .field("inclusive", d.inclusive)
        .finish();
}

Result Impl<FullDecoded, Debug>::fmt(const FullDecoded& d, Formatter& f) {
    switch (d.kind) {
        case FullDecoded::Kind::Nan:
            return f.write_str("Nan");
        case FullDecoded::Kind::Infinite:
            return f.write_str("Infinite");
        case FullDecoded::Kind::Zero:
            return f.write_str("Zero");
        case FullDecoded::Kind::Finite:
            // Only Finite carries a payload, so it alone leaves the switch to be printed as a
            // tuple.
            break;
    }
    return f.debug_tuple("Finite").field(d.finite).finish();
}

Result Impl<quon::num::flt2dec::Sign, Debug>::fmt(const quon::num::flt2dec::Sign& s, Formatter& f) {
    using quon::num::flt2dec::Sign;
    switch (s) {
        case Sign::Minus:
            return f.write_str("Minus");
        case Sign::MinusRaw:
            return f.write_str("MinusRaw");
        case Sign::MinusPlus:
            return f.write_str("MinusPlus");
        case Sign::MinusPlusRaw:
            return f.write_str("MinusPlusRaw");
    }
    return ok();
}

namespace {
// The copied bytes of a part, as a list of numbers.
struct Bytes {
    Slice<const u8> bytes;
};
}  // namespace

// Gives the raw bytes a Debug form of their own, so that a part can pass them as a single field:
// the digits 12 print as Copy([49, 50]).
template <>
struct Impl<Bytes, Debug> {
    static Result fmt(const Bytes& b, Formatter& f) {
        DebugList list = f.debug_list();
        for (const u8& byte : b.bytes) list.entry(byte);
        return list.finish();
    }
};

Result Impl<Part, Debug>::fmt(const Part& p, Formatter& f) {
    switch (p.kind()) {
        case Part::Kind::Zero:
            return f.debug_tuple("Zero").field(p.zero_count()).finish();
        case Part::Kind::Num: {
            const u16 v = p.num_value();
            return f.debug_tuple("Num").field(v).finish();
        }
        case Part::Kind::Copy:
            break;
    }
    const Bytes b{p.copy_bytes()};
    return f.debug_tuple("Copy").field(b).finish();
}

}  // namespace quon::fmt
