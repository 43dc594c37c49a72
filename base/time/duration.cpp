// The Debug form of `Duration`: a decimal in the largest fitting unit.
#include "base/time/duration.hpp"

#include "base/fmt/formatter.hpp"
#include "base/fmt/num.hpp"

namespace quon::fmt {
namespace {

using time::Duration;

constexpr usize MAX_FRACTION_DIGITS = 9;
// 2^64 - 1 plus one: what a rounding carry out of the largest second count is.
constexpr str TWO_POW_64 = "18446744073709551616";

// Writes `count` '0' characters.
Result write_zeros(Formatter& f, usize count) {
    static constexpr char ZEROS[] = "0000000000000000";
    constexpr usize chunk = sizeof(ZEROS) - 1;
    while (count > 0) {
        const usize n = count < chunk ? count : chunk;
        if (f.write_str(str::from_utf8_unchecked(ZEROS, n)).is_err()) return err();
        count -= n;
    }
    return ok();
}

// Writes `integer_part`, then the digits of `fraction / (divisor * 10)` (a
// fraction of one unit) up to the precision, then `suffix`. The fraction is
// cut half-up at the first dropped digit; a carry can reach the integer part.
Result fmt_decimal(Formatter& f, u64 integer_part, u32 fraction, u32 divisor, str suffix) {
    const Option<usize> precision = f.precision();
    const usize limit =
        precision.is_some() && precision.value() < MAX_FRACTION_DIGITS ? precision.value() : MAX_FRACTION_DIGITS;

    // Sign, integer digits, point and fraction digits are collected here; the
    // zero padding and the suffix follow as separate writes.
    char buf[1 + 20 + 1 + MAX_FRACTION_DIGITS];
    char digits[MAX_FRACTION_DIGITS];
    usize written = 0;
    while (fraction > 0 && written < limit) {
        digits[written++] = static_cast<char>('0' + fraction / divisor);
        fraction %= divisor;
        divisor /= 10;
    }

    // A remainder left over means the limit cut the digits; `divisor` is now
    // the weight of the first dropped digit (at least 1).
    bool integer_is_two_pow_64 = false;
    if (fraction > 0 && fraction >= divisor * 5) {
        bool carry = true;
        for (usize i = written; carry && i > 0; --i) {
            if (digits[i - 1] < '9') {
                ++digits[i - 1];
                carry = false;
            } else {
                digits[i - 1] = '0';
            }
        }
        if (carry) {
            if (integer_part == ~u64{0})
                integer_is_two_pow_64 = true;
            else
                ++integer_part;
        }
    }

    usize len = 0;
    if (f.sign_plus()) buf[len++] = '+';
    if (integer_is_two_pow_64) {
        mem::copy(buf + len, TWO_POW_64.data(), TWO_POW_64.len());
        len += TWO_POW_64.len();
    } else {
        char int_digits[20];
        usize first = sizeof(int_digits);
        int_fmt::parse_u64_into(integer_part, int_digits, &first);
        mem::copy(buf + len, int_digits + first, sizeof(int_digits) - first);
        len += sizeof(int_digits) - first;
    }

    // Without a precision exactly the computed digits are shown; with one,
    // at most nine digits and then zeros up to the precision.
    const usize shown = precision.is_some() ? limit : written;
    const usize width = precision.is_some() ? precision.value() : written;
    usize padding = 0;
    if (shown > 0) {
        buf[len++] = '.';
        const usize from_digits = shown < written ? shown : written;
        mem::copy(buf + len, digits, from_digits);
        len += from_digits;
        padding = width - from_digits;
    }
    if (f.write_str(str::from_utf8_unchecked(buf, len)).is_err()) return err();
    if (write_zeros(f, padding).is_err()) return err();
    return f.write_str(suffix);
}

}  // namespace

Result Impl<Duration, Debug>::fmt(const Duration& d, Formatter& f) {
    const u64 secs = d.as_secs();
    const u32 nanos = d.subsec_nanos();
    if (secs > 0) return fmt_decimal(f, secs, nanos, time::NSEC_PER_SEC / 10, "s");
    if (nanos >= time::NSEC_PER_MILLI)
        return fmt_decimal(f, nanos / time::NSEC_PER_MILLI, nanos % time::NSEC_PER_MILLI, time::NSEC_PER_MILLI / 10,
                           "ms");
    if (nanos >= time::NSEC_PER_MICRO)
        return fmt_decimal(f, nanos / time::NSEC_PER_MICRO, nanos % time::NSEC_PER_MICRO, time::NSEC_PER_MICRO / 10,
                           "\u00b5s");
    return fmt_decimal(f, nanos, 0, 1, "ns");
}

}  // namespace quon::fmt
