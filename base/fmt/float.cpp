#include "base/fmt/float.hpp"

#include "base/fmt/formatter.hpp"
#include "base/num/flt2dec/flt2dec.hpp"
#include "base/num/flt2dec/strategy/grisu.hpp"
#include "base/num/flt2dec/strategy/schubfach.hpp"
#include "base/num/flt2dec/strategy/schubfach_impl.hpp"

namespace quon::fmt {

namespace {

namespace flt2dec = quon::num::flt2dec;
namespace grisu = quon::num::flt2dec::strategy::grisu;
namespace schubfach = quon::num::flt2dec::strategy::schubfach;
using flt2dec::Sign;

// Digit buffers: shortest digits never need more than MAX_SIG_DIGITS bytes;
// the exact modes are bounded by estimate_max_buf_len, which stays below
// 1024 for every f64.
constexpr usize EXACT_BUF = 1024;

// Renders sign and parts into `out` (at least CAP bytes); None when they
// need more. A local copy of Formatted::write, inlined for the common
// case of a short number.
constexpr usize CAP = 96;
inline Option<usize> render(const Formatted& formatted, u8* out) {
    usize n = formatted.sign.len();
    if (n > 0) out[0] = static_cast<u8>(formatted.sign.data()[0]);
    for (const Part& part : formatted.parts) {
        switch (part.kind()) {
            case Part::Kind::Copy: {
                const Slice<const u8> b = part.copy_bytes();
                if (b.len() > CAP - n) return None;
                // Parts are a few bytes long: a plain loop beats a call to memcpy.
                for (usize k = 0; k < b.len(); ++k) out[n + k] = b.data()[k];
                n += b.len();
                break;
            }
            case Part::Kind::Zero: {
                const usize z = part.zero_count();
                if (z > CAP - n) return None;
                for (usize k = 0; k < z; ++k) out[n + k] = '0';
                n += z;
                break;
            }
            case Part::Kind::Num: {
                if (CAP - n < 5) return None;
                u16 v = part.num_value();
                const usize len = part.len();
                for (usize k = len; k-- > 0;) {
                    out[n + k] = static_cast<u8>('0' + v % 10);
                    v = static_cast<u16>(v / 10);
                }
                n += len;
                break;
            }
        }
    }
    return Some(n);
}

// Writes the rendered number. Without a width, short renderings go to the
// sink in one piece, which saves it a call per part.
Result emit(Formatter& f, const Formatted& formatted) {
    if (f.width().is_none()) {
        u8 out[CAP];
        const Option<usize> n = render(formatted, out);
        if (n.is_some()) return f.write_str(str::from_utf8_unchecked(out, n.value()));
        return f.write_formatted_parts(formatted);
    }
    return f.pad_formatted_parts(formatted);
}

flt2dec::Digits shortest(const flt2dec::Decoded& d, Slice<u8> buf) { return schubfach::format_shortest(d, buf); }
flt2dec::Digits exact(const flt2dec::Decoded& d, Slice<u8> buf, i16 limit) { return grisu::format_exact(d, buf, limit); }

template <class F>
Result decimal_exact(Formatter& f, F v, Sign sign, usize precision) {
    u8 buf[EXACT_BUF];
    Part parts[4] = {Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0)};
    return emit(f, flt2dec::to_exact_fixed_str(exact, v, sign, precision, Slice<u8>(buf), Slice<Part>(parts)));
}

// The sign bit and whether the value is finite and not zero, from the bits.
struct Kind {
    bool negative;
    bool finite_nonzero;
};
template <class F>
Kind kind_of(F v) {
    using L = flt2dec::FloatLayout<F>;
    using Bits = typename L::Bits;
    constexpr unsigned SIGN = L::FRACTION_BITS + L::EXPONENT_BITS;
    const Bits bits = __builtin_bit_cast(Bits, v);
    const Bits magnitude = static_cast<Bits>(bits & ~(Bits{1} << SIGN));
    constexpr Bits INF = ((Bits{1} << L::EXPONENT_BITS) - 1) << L::FRACTION_BITS;
    return {(bits >> SIGN) != 0, magnitude != 0 && magnitude < INF};
}

// The common cases without a width, for a finite non-zero value: the
// shortest digits written straight into one buffer, byte for byte what the
// parts of to_shortest_exp_str and to_shortest_str would write.

// The significand's digits without their leading zeros: its first
// significant digit and the ones after it, in memory order. For f64 the
// block is made from the significand as it is (its divisions need not wait
// for the digit count) and then shifted past the leading zeros in
// registers.
struct LeadingDigits {
    u8 first;
    u128 rest;  // the digits after the first, as many as the block holds
    u32 digits;  // significant digits, trailing zeros excluded
    u32 n;       // digits of the significand
};
template <class F>
inline LeadingDigits leading_digits(u64 sig) {
    namespace detail = schubfach::detail;
    constexpr u32 W = detail::BLOCK_WIDTH<F>;
    LeadingDigits d;
    if constexpr (W == 9) {
        // f32: the significand scaled to nine digits first measured faster
        // (one 32-bit block, and the scaling multiply is short).
        const u32 n = detail::digit_count(sig);
        const detail::Block t = detail::block_of<F>(sig * detail::POW10_U64[W - n]);
        d.first = t.first;
        d.rest = t.a;
        d.digits = W - t.zeros;
        d.n = n;
    } else {
        const detail::Block t = detail::block_of<F>(sig);
        // The block's bytes after its first, and the count of leading zeros.
        const u128 words = static_cast<u128>(t.a) | static_cast<u128>(t.b) << 64;
        const u32 lead = W - t.n;
        // With L leading zeros the first digit is byte L - 1 of the words.
        const u128 shifted = words >> (lead == 0 ? 0 : 8 * (lead - 1));
        d.first = lead == 0 ? t.first : static_cast<u8>(shifted);
        d.rest = lead == 0 ? words : shifted >> 8;
        d.digits = t.n - t.zeros;
        d.n = t.n;
    }
    return d;
}

// d[.ddd]e[-]x, at most 1 + 1 + 1 + 16 + 2 + 3 bytes, rendered in place
// when the sink lends room (the stores reach at most 32 bytes from the
// start), else on the stack. Every byte is stored once from registers.
template <class F>
Result direct_exponential(Formatter& f, F v, bool negative, bool plus, bool upper) {
    namespace detail = schubfach::detail;
    constexpr u32 W = detail::BLOCK_WIDTH<F>;
    constexpr usize ROOM = 32;
    const schubfach::Decimal d = detail::decimal_of(v);
    const LeadingDigits t = leading_digits<F>(d.significand);
    char* const lent = f.reserve(ROOM);
    u8 local[ROOM];
    u8* const out = lent != nullptr ? reinterpret_cast<u8*>(lent) : local;
    out[0] = negative ? '-' : '+';
    usize len = (negative || plus) ? 1 : 0;
    // The first digit, the point, then the other digits over the point's
    // right; only `digits` of them count.
    out[len] = t.first;
    out[len + 1] = '.';
    const u64 low = static_cast<u64>(t.rest);
    __builtin_memcpy(out + len + 2, &low, 8);
    if constexpr (W == 17) {
        const u64 high = static_cast<u64>(t.rest >> 64);
        __builtin_memcpy(out + len + 10, &high, 8);
    }
    len += t.digits > 1 ? t.digits + 1 : 1;
    out[len++] = upper ? 'E' : 'e';
    i32 x = d.exponent + static_cast<i32>(t.n) - 1;  // -324 ... 308
    if (x < 0) {
        out[len++] = '-';
        x = -x;
    }
    const u32 e = static_cast<u32>(x);
    if (e >= 100) {
        out[len] = static_cast<u8>('0' + e / 100);
        out[len + 1] = static_cast<u8>('0' + e / 10 % 10);
        out[len + 2] = static_cast<u8>('0' + e % 10);
        len += 3;
    } else if (e >= 10) {
        out[len] = static_cast<u8>('0' + e / 10);
        out[len + 1] = static_cast<u8>('0' + e % 10);
        len += 2;
    } else {
        out[len++] = static_cast<u8>('0' + e);
    }
    if (lent != nullptr) {
        f.commit(len);
        return ok();
    }
    return f.write_str(str::from_utf8_unchecked(local, len));
}

// Digits on both sides of the point, ddd.ddd, with no fractional zeros to
// add: the digit block is stored so that its integral digits land in place,
// then the point, then the fractional digits cut out of the block's
// registers by a shift; every byte comes from a register.
template <class F>
Result direct_mixed(Formatter& f, const schubfach::detail::Block& t, usize k, bool sign_shown, bool negative) {
    namespace detail = schubfach::detail;
    constexpr usize W = detail::BLOCK_WIDTH<F>;
    u8 space[W + 48];
    // out[0]: the sign, if any; the digits from out[1].
    u8* out = space + W;
    detail::store<F>(t, out + 1 - (W - t.n));
    out[1 + k] = '.';
    // The fractional digits are the block's from index W - n + k on, which
    // lies in 1 ... 16, inside the two 8-digit words.
    const u128 words = static_cast<u128>(t.a) | static_cast<u128>(t.b) << 64;
    const u128 fraction = words >> (8 * (W - t.n + k - 1));
    const u64 low = static_cast<u64>(fraction), high = static_cast<u64>(fraction >> 64);
    __builtin_memcpy(out + 2 + k, &low, 8);
    __builtin_memcpy(out + 10 + k, &high, 8);
    out[0] = negative ? '-' : '+';  // after the block, which may cover it
    const usize start = sign_shown ? 0 : 1;
    const usize len = 2 + (t.n - t.zeros);
    return f.write_str(str::from_utf8_unchecked(out + start, len - start));
}

// Fixed notation with at least `frac_digits` fractional digits. Returns
// false (having written nothing) when the text would not fit the buffer.
template <class F>
bool direct_decimal(Formatter& f, F v, bool negative, Sign sign, usize frac_digits, Result& result) {
    namespace detail = schubfach::detail;
    const schubfach::Decimal d = detail::decimal_of(v);
    const detail::Block t = detail::block_of<F>(d.significand);
    {
        const i32 point = d.exponent + static_cast<i32>(t.n);  // digits before the point
        const u32 shown = t.n - t.zeros;
        if (point > 0 && static_cast<u32>(point) < shown && shown - static_cast<u32>(point) >= frac_digits) {
            const bool sign_shown = negative || sign == Sign::MinusPlus || sign == Sign::MinusPlusRaw;
            result = direct_mixed<F>(f, t, static_cast<usize>(point), sign_shown, negative);
            return true;
        }
    }
    u8 buf[flt2dec::MAX_SIG_DIGITS + 16];  // uninitialised, as above
    detail::store<F>(t, buf);
    const u8* digits = buf + (detail::BLOCK_WIDTH<F> - t.n);
    const usize n = t.n - t.zeros;
    const i32 k = d.exponent + static_cast<i32>(t.n);
    // The text is at most CAP bytes (checked below); the slack lets the
    // copies move whole words past its end.
    constexpr usize SLACK = 32;
    u8 out[CAP + SLACK];
    usize len = 0;
    if (negative)
        out[len++] = '-';
    else if (sign == Sign::MinusPlus || sign == Sign::MinusPlusRaw)
        out[len++] = '+';
    // `count` bytes of the digits from `from`, copied as one 16-byte block
    // and a last byte.
    auto put = [&](usize from, usize count) {
        __builtin_memcpy(out + len, digits + from, 16);
        if (count > 16) out[len + 16] = digits[from + 16];
        len += count;
    };
    auto zeros = [&](usize count) {
        const u64 word = 0x3030303030303030ull;
        // The bound on i repeats the CAP check below for the compiler, which
        // loses track of it once the digit generator is inlined.
        for (usize i = 0; i < count && len + i < CAP; i += 8) __builtin_memcpy(out + len + i, &word, 8);
        len += count;
    };
    // The longest form below: sign, integral digits and zeros or "0." and
    // zeros, the digits, and fractional zeros.
    const usize int_len = k > 0 ? static_cast<usize>(k) : 1;
    const usize lead = k < 0 ? static_cast<usize>(-k) : 0;
    const usize frac_len = k >= static_cast<i32>(n) ? 0 : n - (k > 0 ? static_cast<usize>(k) : 0) + lead;
    const usize shown_frac = frac_len > frac_digits ? frac_len : frac_digits;
    if (1 + int_len + 1 + shown_frac + n > CAP) return false;
    if (k <= 0) {
        out[len++] = '0';
        out[len++] = '.';
        zeros(lead);
        put(0, n);
        if (frac_digits > n + lead) zeros(frac_digits - n - lead);
    } else if (static_cast<usize>(k) < n) {
        put(0, static_cast<usize>(k));
        out[len++] = '.';
        put(static_cast<usize>(k), n - static_cast<usize>(k));
        if (frac_digits > n - static_cast<usize>(k)) zeros(frac_digits - (n - static_cast<usize>(k)));
    } else {
        put(0, n);
        zeros(static_cast<usize>(k) - n);
        if (frac_digits > 0) {
            out[len++] = '.';
            zeros(frac_digits);
        }
    }
    result = f.write_str(str::from_utf8_unchecked(out, len));
    return true;
}

// Fixed notation with a width, of zero, NaN and infinity, or too long for
// the direct renderer.
template <class F>
[[gnu::noinline]] Result decimal_shortest_general(Formatter& f, F v, Sign sign, usize min_precision) {
    u8 buf[flt2dec::MAX_SIG_DIGITS];
    Part parts[4] = {Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0)};
    return emit(f, flt2dec::to_shortest_str(shortest, v, sign, min_precision, Slice<u8>(buf), Slice<Part>(parts)));
}

template <class F>
Result decimal(Formatter& f, F v, Sign sign, usize min_precision) {
    if (f.precision().is_some()) return decimal_exact(f, v, sign, f.precision().value());
    if (f.width().is_none()) {
        const Kind kind = kind_of(v);
        Result r = ok();
        if (kind.finite_nonzero && direct_decimal<F>(f, v, kind.negative, sign, min_precision, r)) return r;
    }
    return decimal_shortest_general(f, v, sign, min_precision);
}

// Exponent form with a precision, with a width, or of zero, NaN and
// infinity.
template <class F>
[[gnu::noinline]] Result exponential_general(Formatter& f, F v, bool upper) {
    const Sign sign = f.sign_plus() ? Sign::MinusPlus : Sign::Minus;
    Part parts[6] = {Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0), Part::zero(0)};
    if (f.precision().is_some()) {
        const usize p = f.precision().value();
        const usize ndigits = p == ~usize{0} ? p : p + 1;
        u8 buf[EXACT_BUF];
        return emit(f, flt2dec::to_exact_exp_str(exact, v, sign, ndigits, upper, Slice<u8>(buf), Slice<Part>(parts)));
    }
    u8 buf[flt2dec::MAX_SIG_DIGITS];
    return emit(f, flt2dec::to_shortest_exp_str(shortest, v, sign, 0, 0, upper, Slice<u8>(buf), Slice<Part>(parts)));
}

template <class F>
Result exponential(Formatter& f, F v, bool upper) {
    if (f.precision().is_none() && f.width().is_none()) {
        const Kind kind = kind_of(v);
        if (kind.finite_nonzero) return direct_exponential(f, v, kind.negative, f.sign_plus(), upper);
    }
    return exponential_general(f, v, upper);
}

template <class F>
Result display(F v, Formatter& f) {
    return decimal(f, v, f.sign_plus() ? Sign::MinusPlus : Sign::Minus, 0);
}
template <class F>
Result debug(F v, Formatter& f) {
    return decimal(f, v, f.sign_plus() ? Sign::MinusPlusRaw : Sign::MinusRaw, 1);
}

}  // namespace

Result Impl<double, Display>::fmt(const double& v, Formatter& f) { return display(v, f); }
Result Impl<double, Debug>::fmt(const double& v, Formatter& f) { return debug(v, f); }
Result Impl<double, LowerExp>::fmt(const double& v, Formatter& f) { return exponential(f, v, false); }
Result Impl<double, UpperExp>::fmt(const double& v, Formatter& f) { return exponential(f, v, true); }
Result Impl<float, Display>::fmt(const float& v, Formatter& f) { return display(v, f); }
Result Impl<float, Debug>::fmt(const float& v, Formatter& f) { return debug(v, f); }
Result Impl<float, LowerExp>::fmt(const float& v, Formatter& f) { return exponential(f, v, false); }
Result Impl<float, UpperExp>::fmt(const float& v, Formatter& f) { return exponential(f, v, true); }

}  // namespace quon::fmt
