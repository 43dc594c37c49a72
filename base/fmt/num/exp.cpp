// Scientific notation of the integers ("1.2e3"): trailing zeros are folded
// into the exponent, a precision rounds half up on the first dropped digit or
// pads with zeros, and the result goes to `pad_formatted_parts` as a sign and
// three parts (mantissa, a run of zeros, exponent).
#include "base/fmt/formatted.hpp"
#include "base/fmt/formatter.hpp"
#include "base/fmt/num.hpp"
#include "base/fmt/num/digit_pairs.hpp"
#include "base/fmt/num/div128.hpp"

namespace quon::fmt::int_fmt {

namespace {

// 39 mantissa digits plus the decimal point.
constexpr usize MANTISSA_BUF_LEN = 40;
// The letter and at most two digits (the exponent never exceeds 38).
constexpr usize EXPONENT_BUF_LEN = 3;

inline DivRem<u64> div10(u64 n) { return {n / 10, n % 10}; }
inline DivRem<u64> div100(u64 n) { return {n / 100, n % 100}; }
inline DivRem<u128> div10(u128 n) { return div_rem<10>(n); }
inline DivRem<u128> div100(u128 n) { return div_rem<100>(n); }

constexpr u128 pow10(usize k) {
    u128 p = 1;
    while (k-- > 0) p *= 10;
    return p;
}
struct Pow10Table {
    u128 values[39];
    constexpr Pow10Table() : values() {
        for (usize k = 0; k < 39; ++k) values[k] = pow10(k);
    }
};
constexpr Pow10Table POW10;

// Number of decimal digits of n, minus one.
template <class U>
usize digits_minus_one(U n) {
    usize d = 0;
    while (d + 1 < 39 && n >= POW10.values[d + 1]) ++d;
    return d;
}

// Writes all digits of n after the first from the end of the mantissa buffer
// (two per lookup), counting each into the exponent; returns the first digit.
inline u32 write_tail(u64 n, char* buf, usize& cur, usize& e) {
    while (n >= 100) {
        const DivRem<u64> dr = div100(n);
        cur -= 2;
        write_pair(buf + cur, static_cast<u32>(dr.rem));
        n = dr.quot;
        e += 2;
    }
    if (n >= 10) {
        buf[--cur] = static_cast<char>('0' + n % 10);
        n /= 10;
        e += 1;
    }
    return static_cast<u32>(n);
}
inline u32 write_tail(u128 n, char* buf, usize& cur, usize& e) {
    // 128-bit steps only while the high word is in use.
    while ((n >> 64) != 0) {
        const DivRem<u128> dr = div100(n);
        cur -= 2;
        write_pair(buf + cur, static_cast<u32>(dr.rem));
        n = dr.quot;
        e += 2;
    }
    return write_tail(static_cast<u64>(n), buf, cur, e);
}

// The whole form for n, with `e` trailing zeros already folded in.
template <class U>
Result exp_core(U n, usize e, bool is_nonnegative, bool upper, Formatter& f) {
    while (n >= 10) {
        const DivRem<U> dr = div10(n);
        if (dr.rem != 0) break;
        n = dr.quot;
        ++e;
    }

    usize added = 0;
    if (f.precision().is_some()) {
        const usize p = f.precision().value();
        const usize d = digits_minus_one(n);
        if (p > d) {
            added = p - d;
        } else if (d > p) {
            const usize removed = d - p;
            for (usize i = 1; i < removed; ++i) {
                n = div10(n).quot;
                ++e;
            }
            const DivRem<U> last = div10(n);
            n = last.quot;
            ++e;
            if (last.rem >= 5) {
                ++n;
                // A carry out of the top digit (9.96 -> 10.0) keeps p + 1
                // significant digits by moving into the exponent.
                if (n == POW10.values[p + 1]) {
                    n = div10(n).quot;
                    ++e;
                }
            }
        }
    }

    char mantissa[MANTISSA_BUF_LEN];
    usize cur = MANTISSA_BUF_LEN;
    const u32 first = write_tail(n, mantissa, cur, e);
    if (cur < MANTISSA_BUF_LEN || added > 0) mantissa[--cur] = '.';
    mantissa[--cur] = static_cast<char>('0' + first);

    char exponent[EXPONENT_BUF_LEN];
    exponent[0] = upper ? 'E' : 'e';
    usize exponent_len;
    if (e < 10) {
        exponent[1] = static_cast<char>('0' + e);
        exponent_len = 2;
    } else {
        write_pair(exponent + 1, static_cast<u32>(e));
        exponent_len = 3;
    }

    const str sign = !is_nonnegative ? str("-") : f.sign_plus() ? str("+") : str("");
    const Part parts[3] = {
        Part::copy(reinterpret_cast<const u8*>(mantissa + cur), MANTISSA_BUF_LEN - cur),
        Part::zero(added),
        Part::copy(reinterpret_cast<const u8*>(exponent), exponent_len),
    };
    return f.pad_formatted_parts(Formatted{sign, Slice<const Part>(parts, 3)});
}

}  // namespace

Result exp_u64(u64 n, bool is_nonnegative, bool upper, Formatter& f) {
    return exp_core<u64>(n, 0, is_nonnegative, upper, f);
}

Result exp_u128(u128 n, bool is_nonnegative, bool upper, Formatter& f) {
    // Strip trailing zeros in 128 bits only while the value needs them; the
    // rest runs on the 64-bit instance, which gives the same digits.
    usize e = 0;
    while ((n >> 64) != 0) {
        const DivRem<u128> dr = div10(n);
        if (dr.rem != 0) break;
        n = dr.quot;
        ++e;
    }
    if ((n >> 64) == 0) return exp_core<u64>(static_cast<u64>(n), e, is_nonnegative, upper, f);
    return exp_core<u128>(n, e, is_nonnegative, upper, f);
}

}  // namespace quon::fmt::int_fmt
