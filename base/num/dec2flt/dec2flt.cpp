// The parsing driver. For a valid decimal it
//  1. strips leading and trailing zeros, leaving n significant digits D and
//     an exponent q with value D * 10^q, and settles values far outside the
//     range at once;
//  2. takes the fast path when D and 10^|q| are both exact in the float type
//     (one correctly rounded multiplication or division, after Clinger's
//     "How to Read Floating Point Numbers Accurately");
//  3. otherwise multiplies the first 19 digits by the extended-float power of
//     ten (Clinger's Bellerophon) and rounds, which is final unless the
//     product lies within its error bound of a halfway point between two
//     floats (or, with more than 19 digits, the truncated and the rounded-up
//     prefix disagree);
//  4. in those rare cases compares the exact decimal value with that halfway
//     point using big integers: as one ratio for up to 100 digits, digit by
//     digit against the halfway point's decimal expansion beyond, which works
//     for any number of digits within the fixed capacity.
#include "base/num/dec2flt/dec2flt.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/formatter.hpp"
#include "base/num/dec2flt/algorithm.hpp"
#include "base/num/dec2flt/num.hpp"
#include "base/num/dec2flt/parse.hpp"
#include "base/num/dec2flt/rawfp.hpp"
#include "base/num/dec2flt/table.hpp"

namespace quon::num::dec2flt {

str ParseFloatError::description() const {
    return kind == FloatErrorKind::Empty ? str("cannot parse float from empty string") : str("invalid float literal");
}

namespace {

using bignum::Big32x40;
using diy_float::Fp;

// The significant digits of a decimal: the integral piece, then the
// fractional piece, with no leading zero before the first and no trailing
// zero after the last; value = digits * 10^q.
struct Significand {
    Slice<const u8> integral;
    Slice<const u8> fractional;
    usize n;
    i64 q;

    u8 at(usize i) const {
        return i < integral.len() ? integral.data()[i] : fractional.data()[i - integral.len()];
    }
};

Significand significand(const Decimal& d) {
    const u8* ip = d.integral.data();
    usize il = d.integral.len();
    const u8* fp = d.fractional.data();
    usize fl = d.fractional.len();
    i64 q = d.exp - static_cast<i64>(fl);

    while (il > 0 && *ip == '0') {
        ++ip;
        --il;
    }
    while (fl > 0 && fp[fl - 1] == '0') {
        --fl;
        ++q;
    }
    if (il == 0) {
        while (fl > 0 && *fp == '0') {
            ++fp;
            --fl;
        }
    }
    if (fl == 0) {
        while (il > 0 && ip[il - 1] == '0') {
            --il;
            ++q;
        }
    }
    return {Slice<const u8>(ip, il), Slice<const u8>(fp, fl), il + fl, q};
}

// The value of the first `count` (at most 19) significant digits, eight at
// a time where possible.
u64 leading_digits(const Significand& s, usize count) {
    u64 w = 0;
    usize i = 0;
    auto run = [&](Slice<const u8> piece) {
        const u8* p = piece.data();
        usize len = piece.len();
        while (i < count && len > 0) {
            if (len >= 8 && count - i >= 8) {
                // Eight ASCII digits in one word (SWAR): pairs, quads, then all eight.
                u64 chunk;
                mem::copy(&chunk, p, 8);
                chunk -= 0x3030303030303030ull;
                chunk = (chunk * 10 + (chunk >> 8)) & 0x00FF00FF00FF00FFull;
                chunk = (chunk * 100 + (chunk >> 16)) & 0x0000FFFF0000FFFFull;
                chunk = (chunk * 10000 + (chunk >> 32)) & 0x00000000FFFFFFFFull;
                w = w * 100000000 + chunk;
                p += 8;
                len -= 8;
                i += 8;
            } else {
                w = w * 10 + static_cast<u64>(*p - '0');
                ++p;
                --len;
                ++i;
            }
        }
    };
    run(s.integral);
    run(s.fractional);
    return w;
}

// The extended float nearest w * 10^e, and its error in units of the last
// place. Exponents beyond the table take two multiplications.
struct Approx {
    Fp fp;
    u64 err;
};
// power_of_ten for an exponent known to be in the table, inlined.
inline Fp table_power(i32 e) {
    const usize i = static_cast<usize>(e - table::MIN_E);
    return Fp{table::POWERS_MANT[i], table::POWERS_EXP[i]};
}
inline Approx approximate(u64 w, i32 e) {
    Fp x = Fp{w, 0}.normalize();
    if (e >= table::MIN_E && e <= table::MAX_E) [[likely]]
        return {x.mul(table_power(e)).normalize(), 3};
    const i32 step = e < 0 ? table::MIN_E : table::MAX_E;
    x = x.mul(table_power(step)).normalize();
    return {x.mul(table_power(e - step)).normalize(), 8};
}

// A float as sig * 2^k. `ambiguous` means the approximation was too close to
// the halfway point (2 sig + 1) * 2^(k - 1) to decide between sig and sig + 1.
struct Rounded {
    u64 sig;
    i32 k;
    bool ambiguous;
    friend constexpr bool operator==(const Rounded&, const Rounded&) = default;
};

template <class F>
Rounded round_approx(const Approx& a) {
    using R = RawFloat<F>;
    i32 k = a.fp.e + 64 - static_cast<i32>(R::SIG_BITS);
    u32 shift = 64 - R::SIG_BITS;
    if (k < R::MIN_K) {
        // Subnormal: fewer bits remain.
        const i32 extra = R::MIN_K - k;
        shift = extra > 100 ? 120 : shift + static_cast<u32>(extra);
        k = R::MIN_K;
    }
    const u128 f = a.fp.f;
    const u128 low = shift >= 64 ? f : f & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    u64 sig = shift >= 64 ? 0 : static_cast<u64>(f >> shift);
    const u128 dist = low > half ? low - half : half - low;
    if (dist <= a.err) return {sig, k, true};
    if (low > half) {
        ++sig;
        if (sig == u64{1} << R::SIG_BITS) {
            sig >>= 1;
            ++k;
        }
    }
    return {sig, k, false};
}

template <class F>
F infinity() {
    using R = RawFloat<F>;
    return from_bits<F>(static_cast<typename R::Bits>(((u64{1} << R::EXP_BITS) - 1) << (R::SIG_BITS - 1)));
}

template <class F>
F quiet_nan() {
    using R = RawFloat<F>;
    const u64 bits = (((u64{1} << R::EXP_BITS) - 1) << (R::SIG_BITS - 1)) | (u64{1} << (R::SIG_BITS - 2));
    return from_bits<F>(static_cast<typename R::Bits>(bits));
}

template <class F>
F encode(u64 sig, i32 k) {
    if (k > RawFloat<F>::MAX_K) return infinity<F>();
    return encode_normal<F>(sig, k);
}

// Decimal digits of a value given digit by digit, with zeros before and
// after: digit(i) is the digit at 10^(P - 1 - i), so i = 0 is the first digit
// of the integral part when P > 0.
class DigitStream {
public:
    DigitStream(const Significand& s, i64 offset) : s_(s), offset_(offset) {}
    // The digit at stream position i (may be before or after D).
    u32 at(i64 i) const {
        const i64 j = i - offset_;
        if (j < 0 || j >= static_cast<i64>(s_.n)) return 0;
        return static_cast<u32>(s_.at(static_cast<usize>(j)) - '0');
    }
    // Whether any digit of D lies at or after stream position i.
    bool more_from(i64 i) const { return i - offset_ < static_cast<i64>(s_.n); }

private:
    const Significand& s_;
    i64 offset_;  // stream position of D's first digit
};

// sign(value - h) with h = H * 2^g, for any number of digits: h's integral
// part is converted to decimal and its fraction r / 2^s expanded nine digits
// at a time (r * 10^9, the chunk is r >> s), both compared with the value's
// digits in turn. Every quantity stays below 2^1110.
int compare_digitwise(const Significand& s, u64 H, i32 g) {
    const i64 P = static_cast<i64>(s.n) + s.q;  // value = 0.D x 10^P

    // h = I + r / 2^sh.
    Big32x40 integral = Big32x40::from_u64(H);
    Big32x40 r = Big32x40::from_small(0);
    usize sh = 0;
    if (g >= 0) {
        integral.mul_pow2(static_cast<usize>(g));
    } else {
        sh = static_cast<usize>(-g);
        integral = sh >= 64 ? Big32x40::from_small(0) : Big32x40::from_u64(H >> sh);
        r = Big32x40::from_u64(sh >= 64 ? H : H & ((u64{1} << sh) - 1));
    }

    // The integral digits of h, most significant first.
    u8 idigits[320];
    usize ilen = 0;
    {
        u32 chunks[36];
        usize nchunks = 0;
        while (!integral.is_zero()) chunks[nchunks++] = integral.div_rem_small(1000000000);
        bool leading = true;
        for (usize c = nchunks; c-- > 0;) {
            u32 v = chunks[c];
            u8 nine[9];
            for (int k = 8; k >= 0; --k) {
                nine[k] = static_cast<u8>(v % 10);
                v /= 10;
            }
            for (u8 d : nine) {
                if (leading && d == 0) continue;
                leading = false;
                idigits[ilen++] = d;
            }
        }
    }

    // Integral parts: the value's has max(P, 0) digits, the first non-zero.
    const i64 vlen = P > 0 ? P : 0;
    if (vlen != static_cast<i64>(ilen)) return vlen > static_cast<i64>(ilen) ? 1 : -1;
    const DigitStream value(s, P > 0 ? 0 : -P);  // stream position 0: first integral digit, or first fractional
    i64 pos = 0;
    for (usize i = 0; i < ilen; ++i, ++pos) {
        const u32 d = value.at(pos);
        if (d != idigits[i]) return d > idigits[i] ? 1 : -1;
    }

    // Fractional parts, nine digits at a time.
    for (;;) {
        if (r.is_zero()) return value.more_from(pos) ? 1 : 0;
        if (!value.more_from(pos)) return -1;
        r.mul_small(1000000000);
        const u32 hchunk = static_cast<u32>(get_bits(r, sh, sh + 30));
        // Clear the chunk's bits: r keeps only the fraction.
        for (usize i = sh / 32 + 1; i < Big32x40::CAPACITY; ++i) r.base[i] = 0;
        r.base[sh / 32] &= (u32{1} << (sh % 32)) - 1;
        u32 vchunk = 0;
        for (int k = 0; k < 9; ++k) vchunk = vchunk * 10 + value.at(pos + k);
        if (vchunk != hchunk) return vchunk > hchunk ? 1 : -1;
        pos += 9;
    }
}

// sign(value - H * 2^g).
int compare_exact(const Significand& s, u64 H, i32 g) {
    // Up to 100 digits the ratio fits the big integers in every case (below
    // 2^1100); longer inputs are compared digit by digit.
    if (s.n > 100) return compare_digitwise(s, H, g);
    Big32x40 x = digits_to_big(s.integral, s.fractional);
    Big32x40 y = Big32x40::from_u64(H);
    make_ratio(x, y, static_cast<i16>(s.q), static_cast<i16>(g));
    return x.cmp(y);
}

// The float on the correct side of the halfway point between sig * 2^k and
// (sig + 1) * 2^k.
template <class F>
F resolve(const Significand& s, u64 sig, i32 k) {
    using R = RawFloat<F>;
    const int c = compare_exact(s, 2 * sig + 1, k - 1);
    if (c > 0 || (c == 0 && (sig & 1) == 1)) {
        ++sig;
        if (sig == u64{1} << R::SIG_BITS) {
            sig >>= 1;
            ++k;
        }
    }
    return encode<F>(sig, k);
}

template <class F>
F convert(const Decimal& d) {
    using R = RawFloat<F>;
    const Significand s = significand(d);
    if (s.n == 0) return F(0);
    const i64 P = static_cast<i64>(s.n) + s.q;
    if (P >= R::MAX_DEC_EXP) return infinity<F>();
    if (P <= R::MIN_DEC_EXP) return F(0);
    const i32 q = static_cast<i32>(s.q);  // P bounded, and so is q for any text that fits memory

    if (s.n <= 19) {
        const u64 w = leading_digits(s, s.n);
        if (w <= R::FAST_SIG_MAX) {
            if (q >= 0 && static_cast<u32>(q) <= R::FAST_POW10_MAX)
                return from_int<F>(w) * short_fast_pow10<F>(static_cast<usize>(q));
            if (q < 0 && static_cast<u32>(-q) <= R::FAST_POW10_MAX)
                return from_int<F>(w) / short_fast_pow10<F>(static_cast<usize>(-q));
            // A few more powers when the digits leave room: 1e23 = 10 x 1e22.
            if (q > 0 && static_cast<u32>(q) <= R::FAST_POW10_MAX + 15) {
                u64 m = w;
                bool exact = true;
                for (u32 i = R::FAST_POW10_MAX; i < static_cast<u32>(q) && exact; ++i) {
                    m *= 10;
                    exact = m <= R::FAST_SIG_MAX;
                }
                if (exact) return from_int<F>(m) * short_fast_pow10<F>(R::FAST_POW10_MAX);
            }
        }
        const Rounded r = round_approx<F>(approximate(w, q));
        if (!r.ambiguous) return encode<F>(r.sig, r.k);
        return resolve<F>(s, r.sig, r.k);
    }

    // More than 19 digits: the value lies in [w, w + 1) * 10^qt.
    const u64 w = leading_digits(s, 19);
    const i32 qt = static_cast<i32>(s.q + static_cast<i64>(s.n) - 19);
    const Rounded lo = round_approx<F>(approximate(w, qt));
    if (!lo.ambiguous && lo.k > R::MAX_K) return infinity<F>();
    const Rounded hi = round_approx<F>(approximate(w + 1, qt));
    if (!lo.ambiguous && lo == hi) return encode<F>(lo.sig, lo.k);
    // The range holds at most one halfway point: near lo's approximation, or
    // just above the float lo rounded to.
    return resolve<F>(s, lo.sig, lo.k);
}

// The fast scan: one pass over a text without sign that accumulates up to
// 19 digits while checking the common syntax (digits, an optional point and
// digits, an optional exponent of at most 17 digits). Anything else, and
// anything with more digits, is left to parse_decimal and the general
// conversion, so both give the same answers.
struct FastScan {
    bool ok;
    u64 w;    // all mantissa digits as one integer (at most 19 of them)
    i64 q;    // value = w * 10^q
    Decimal decimal;
};

constexpr bool is_digit(u8 c) { return static_cast<u8>(c - '0') < 10; }

// Whether the 8 bytes are all ASCII digits.
inline bool eight_digits(u64 v) {
    return (((v + 0x4646464646464646ull) | (v - 0x3030303030303030ull)) & 0x8080808080808080ull) == 0;
}
// The value of 8 ASCII digits, first digit most significant.
inline u64 parse_eight(u64 v) {
    v -= 0x3030303030303030ull;
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
    return (v * 10000 + (v >> 32)) & 0x00000000FFFFFFFFull;
}

// Accumulates the run of digits at p into w; returns the end of the run.
inline const u8* scan_digits(const u8* p, const u8* end, u64& w) {
    while (end - p >= 8) {
        u64 v;
        mem::copy(&v, p, 8);
        if (!eight_digits(v)) break;
        w = w * 100000000 + parse_eight(v);
        p += 8;
    }
    while (p < end && is_digit(*p)) {
        w = w * 10 + static_cast<u64>(*p - '0');
        ++p;
    }
    return p;
}

inline FastScan fast_scan(str text) {
    FastScan r{false, 0, 0, {}};
    const u8* p = text.bytes();
    const u8* end = p + text.len();
    const u8* int_start = p;
    // Digits past the 19th would overflow w: such a text takes the general
    // path, which checks the count before trusting w.
    p = scan_digits(p, end, r.w);
    const usize int_len = static_cast<usize>(p - int_start);
    usize frac_len = 0;
    const u8* frac_start = p;
    if (p < end && *p == '.') {
        frac_start = ++p;
        p = scan_digits(p, end, r.w);
        frac_len = static_cast<usize>(p - frac_start);
    }
    if (int_len + frac_len == 0 || int_len + frac_len > 19) return r;
    i64 exp = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
        const u8* exp_start = p;
        while (p < end && is_digit(*p)) ++p;
        const usize exp_len = static_cast<usize>(p - exp_start);
        if (exp_len == 0 || exp_len > 17) return r;
        for (const u8* d = exp_start; d < p; ++d) exp = exp * 10 + (*d - '0');
        if (negative) exp = -exp;
    }
    if (p != end) return r;
    r.ok = true;
    r.q = exp - static_cast<i64>(frac_len);
    r.decimal = Decimal{Slice<const u8>(int_start, int_len), Slice<const u8>(frac_start, frac_len), exp};
    return r;
}

// Number of decimal digits of w > 0.
inline i32 decimal_digits(u64 w) {
    i32 n = 1;
    for (u64 t = w; t >= 10; t /= 10) ++n;
    return n;
}

// The conversion of a fast-scanned text: as `convert`, without stripping
// zeros, which changes nothing for at most 19 digits.
template <class F>
F convert_fast(const FastScan& fs) {
    using R = RawFloat<F>;
    const u64 w = fs.w;
    if (w == 0) return F(0);
    if (fs.q >= R::MAX_DEC_EXP) return infinity<F>();
    if (fs.q + 19 <= R::MIN_DEC_EXP) return F(0);
    const i32 q = static_cast<i32>(fs.q);
    if (q + 19 >= R::MAX_DEC_EXP || q + 1 <= R::MIN_DEC_EXP) {
        const i32 P = decimal_digits(w) + q;
        if (P >= R::MAX_DEC_EXP) return infinity<F>();
        if (P <= R::MIN_DEC_EXP) return F(0);
    }
    if (w <= R::FAST_SIG_MAX) {
        if (q >= 0 && static_cast<u32>(q) <= R::FAST_POW10_MAX)
            return from_int<F>(w) * short_fast_pow10<F>(static_cast<usize>(q));
        if (q < 0 && static_cast<u32>(-q) <= R::FAST_POW10_MAX)
            return from_int<F>(w) / short_fast_pow10<F>(static_cast<usize>(-q));
    }
    const Rounded r = round_approx<F>(approximate(w, q));
    if (!r.ambiguous) [[likely]]
        return encode<F>(r.sig, r.k);
    return resolve<F>(significand(fs.decimal), r.sig, r.k);
}

// Whether the mantissa part of a text (before any exponent) has a non-zero digit.
bool has_nonzero_digit(str text) {
    for (usize i = 0; i < text.len(); ++i) {
        const char c = text.data()[i];
        if (c == 'e' || c == 'E') break;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}

bool equals_ignoring_case(str text, const char* word) {
    usize i = 0;
    for (; word[i] != 0; ++i) {
        if (i >= text.len()) return false;
        char c = text.data()[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return i == text.len();
}

template <class F>
F negate_if(F v, Sign sign) {
    return sign == Sign::Negative ? -v : v;
}

// The value of a non-empty text, or false for an invalid one.
template <class F>
inline bool parse_value(str text, F& out) {
    // extract_sign, inlined (the text is not empty).
    const char first = text.data()[0];
    const SignAndRest sr = first == '-'   ? SignAndRest{Sign::Negative, text.slice_unchecked(1, text.len())}
                           : first == '+' ? SignAndRest{Sign::Positive, text.slice_unchecked(1, text.len())}
                                          : SignAndRest{Sign::Positive, text};
    const FastScan fs = fast_scan(sr.rest);
    if (fs.ok) [[likely]] {
        out = negate_if(convert_fast<F>(fs), sr.sign);
        return true;
    }
    const ParseResult r = parse_decimal(sr.rest);
    switch (r.kind) {
        case ParseResult::Kind::Valid:
            out = negate_if(convert<F>(r.decimal), sr.sign);
            return true;
        case ParseResult::Kind::ShortcutToInf:
            // A huge exponent only overflows a non-zero mantissa.
            out = negate_if(has_nonzero_digit(sr.rest) ? infinity<F>() : F(0), sr.sign);
            return true;
        case ParseResult::Kind::ShortcutToZero:
            out = negate_if(F(0), sr.sign);
            return true;
        case ParseResult::Kind::Invalid:
            break;
    }
    if (equals_ignoring_case(sr.rest, "inf") || equals_ignoring_case(sr.rest, "infinity")) {
        out = negate_if(infinity<F>(), sr.sign);
        return true;
    }
    if (equals_ignoring_case(sr.rest, "nan")) {
        out = negate_if(quiet_nan<F>(), sr.sign);
        return true;
    }
    return false;
}

}  // namespace

template <class F>
Result<F, ParseFloatError> from_str(str text) {
    // One construction of the result per outcome, so that it is built in
    // registers rather than merged through memory.
    if (text.is_empty()) [[unlikely]]
        return Err(pfe_empty());
    F value;
    if (parse_value(text, value)) [[likely]]
        return Ok(value);
    return Err(pfe_invalid());
}

template Result<float, ParseFloatError> from_str<float>(str text);
template Result<double, ParseFloatError> from_str<double>(str text);

}  // namespace quon::num::dec2flt

namespace quon::fmt {

using quon::num::dec2flt::FloatErrorKind;
using quon::num::dec2flt::ParseFloatError;

Result Impl<ParseFloatError, Display>::fmt(const ParseFloatError& e, Formatter& f) { return f.pad(e.description()); }

Result Impl<ParseFloatError, Debug>::fmt(const ParseFloatError& e, Formatter& f) {
    return f.debug_struct("ParseFloatError").field("kind", e.kind).finish();
}

Result Impl<FloatErrorKind, Debug>::fmt(const FloatErrorKind& k, Formatter& f) {
    return f.write_str(k == FloatErrorKind::Empty ? str("Empty") : str("Invalid"));
}

}  // namespace quon::fmt
