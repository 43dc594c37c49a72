#include "base/num/flt2dec/strategy/dragon.hpp"

#include "base/num/flt2dec/estimator.hpp"

namespace quon::num::flt2dec::strategy::dragon {

Big32x40& mul_pow10(Big32x40& x, usize n) {
    if ((n & 7) != 0) x.mul_small(POW10[n & 7]);
    if ((n & 8) != 0) x.mul_small(POW10[8]);
    if ((n & 16) != 0) x.mul_digits(Slice<const u32>(POW10TO16));
    if ((n & 32) != 0) x.mul_digits(Slice<const u32>(POW10TO32));
    if ((n & 64) != 0) x.mul_digits(Slice<const u32>(POW10TO64));
    if ((n & 128) != 0) x.mul_digits(Slice<const u32>(POW10TO128));
    if ((n & 256) != 0) x.mul_digits(Slice<const u32>(POW10TO256));
    return x;
}

namespace {

// x / (2 * 10^n), by 10^9 while more than 9 powers remain. Dividing stops
// early once nothing is left, which changes no result.
Big32x40& div_2pow10(Big32x40& x, usize n) {
    constexpr usize LARGEST = 9;
    while (n > LARGEST) {
        if (x.is_zero()) return x;
        x.div_rem_small(POW10[LARGEST]);
        n -= LARGEST;
    }
    x.div_rem_small(TWOPOW10[n]);
    return x;
}

// One digit of mant / scale (< 10) by subtracting the precomputed multiples.
u8 next_digit(Big32x40& mant, const Big32x40& scale, const Big32x40& scale2, const Big32x40& scale4,
              const Big32x40& scale8) {
    u8 d = 0;
    if (mant >= scale8) {
        mant.sub(scale8);
        d += 8;
    }
    if (mant >= scale4) {
        mant.sub(scale4);
        d += 4;
    }
    if (mant >= scale2) {
        mant.sub(scale2);
        d += 2;
    }
    if (mant >= scale) {
        mant.sub(scale);
        d += 1;
    }
    return d;
}

}  // namespace

Digits format_shortest(const Decoded& d, Slice<u8> buf) {
    QUON_ASSERT(d.mant > 0);
    QUON_ASSERT(d.minus > 0);
    QUON_ASSERT(d.plus > 0);
    if (d.mant + d.plus < d.mant) [[unlikely]]
        panicking::panic("assertion failed: d.mant.checked_add(d.plus).is_some()");
    if (d.mant < d.minus) [[unlikely]]
        panicking::panic("assertion failed: d.mant.checked_sub(d.minus).is_some()");
    QUON_ASSERT(buf.len() >= MAX_SIG_DIGITS);

    // With inclusive bounds the comparisons below accept equality.
    const int rounding = d.inclusive ? 1 : 0;
    auto below = [rounding](const Big32x40& a, const Big32x40& b) { return a.cmp(b) < rounding; };

    i32 k = estimator::estimate_scaling_factor(d.mant + d.plus, d.exp);

    // mant, minus, plus and scale as big integers with mant / scale the value.
    // Away from a binade boundary minus and plus are equal and share one
    // big integer, which saves a third of the multiplications.
    const bool shared = d.minus == d.plus;
    Big32x40 mant = Big32x40::from_u64(d.mant);
    Big32x40 minus = Big32x40::from_u64(d.minus);
    Big32x40 plus_own = shared ? Big32x40() : Big32x40::from_u64(d.plus);
    Big32x40& plus = shared ? minus : plus_own;
    Big32x40 scale = Big32x40::from_small(1);
    auto scale_all = [&](auto&& op) {
        op(mant);
        op(minus);
        if (!shared) op(plus_own);
    };
    if (d.exp < 0) {
        scale.mul_pow2(static_cast<usize>(-static_cast<i32>(d.exp)));
    } else {
        scale_all([&](Big32x40& x) { x.mul_pow2(static_cast<usize>(d.exp)); });
    }
    // Divide by 10^k.
    if (k >= 0) {
        mul_pow10(scale, static_cast<usize>(k));
    } else {
        scale_all([&](Big32x40& x) { mul_pow10(x, static_cast<usize>(-k)); });
    }
    // Fix the estimate: the upper bound must stay below 10^k.
    Big32x40 upper = mant;
    upper.add(plus);
    if (below(scale, upper)) {
        ++k;
    } else {
        scale_all([](Big32x40& x) { x.mul_small(10); });
    }

    Big32x40 scale2 = scale, scale4 = scale, scale8 = scale;
    scale2.mul_pow2(1);
    scale4.mul_pow2(2);
    scale8.mul_pow2(3);

    bool down = false, up = false;
    usize i = 0;
    for (;;) {
        const u8 digit = next_digit(mant, scale, scale2, scale4, scale8);
        buf[i] = static_cast<u8>('0' + digit);
        ++i;
        // Stop once the digits so far, or the digits with the last one
        // increased, lie within the rounding interval.
        down = below(mant, minus);
        upper = mant;
        upper.add(plus);
        up = below(scale, upper);
        if (down || up) break;
        scale_all([](Big32x40& x) { x.mul_small(10); });
    }

    // Round up when only the upper candidate is within the interval, or when
    // both are and the remainder is at least half (ties go up).
    if (up && (!down || mant.mul_pow2(1) >= scale)) {
        const Option<u8> extra = round_up(buf.slice_unchecked(0, i));
        if (extra.is_some()) {
            buf[i] = extra.value();
            ++i;
            ++k;
        }
    }
    return Digits{buf.slice_unchecked(0, i), static_cast<i16>(k)};
}

Digits format_exact(const Decoded& d, Slice<u8> buf, i16 limit) {
    QUON_ASSERT(d.mant > 0);
    QUON_ASSERT(d.minus > 0);
    QUON_ASSERT(d.plus > 0);
    if (d.mant + d.plus < d.mant) [[unlikely]]
        panicking::panic("assertion failed: d.mant.checked_add(d.plus).is_some()");
    if (d.mant < d.minus) [[unlikely]]
        panicking::panic("assertion failed: d.mant.checked_sub(d.minus).is_some()");

    i32 k = estimator::estimate_scaling_factor(d.mant, d.exp);

    Big32x40 mant = Big32x40::from_u64(d.mant);
    Big32x40 scale = Big32x40::from_small(1);
    if (d.exp < 0)
        scale.mul_pow2(static_cast<usize>(-static_cast<i32>(d.exp)));
    else
        mant.mul_pow2(static_cast<usize>(d.exp));
    if (k >= 0)
        mul_pow10(scale, static_cast<usize>(k));
    else
        mul_pow10(mant, static_cast<usize>(-k));

    // Fix the estimate: if the value rounded at the buffer's precision
    // reaches 10^k, one more integral digit is needed.
    {
        Big32x40 t = scale;
        div_2pow10(t, buf.len());
        t.add(mant);
        if (t >= scale)
            ++k;
        else
            mant.mul_small(10);
    }

    // Digits down to 10^limit, no more than the buffer holds.
    usize len = 0;
    if (k >= limit) {
        const usize wanted = static_cast<usize>(k - limit);
        len = wanted < buf.len() ? wanted : buf.len();
    }

    if (len > 0) {
        Big32x40 scale2 = scale, scale4 = scale, scale8 = scale;
        scale2.mul_pow2(1);
        scale4.mul_pow2(2);
        scale8.mul_pow2(3);
        for (usize i = 0; i < len; ++i) {
            if (mant.is_zero()) {
                // The rest is exactly zero: no rounding needed.
                for (usize j = i; j < len; ++j) buf[j] = '0';
                return Digits{buf.slice_unchecked(0, len), static_cast<i16>(k)};
            }
            buf[i] = static_cast<u8>('0' + next_digit(mant, scale, scale2, scale4, scale8));
            mant.mul_small(10);
        }
    }

    // Round the remainder (now times 10) against half a unit (5 * scale):
    // above rounds up, a tie goes to the even last digit, and a tie with no
    // digits at all rounds up.
    scale.mul_small(5);
    const int order = mant.cmp(scale);
    if (order > 0 || (order == 0 && (len == 0 || (buf[len - 1] & 1) == 1))) {
        const Option<u8> extra = round_up(buf.slice_unchecked(0, len));
        if (extra.is_some()) {
            ++k;
            if (k > limit && len < buf.len()) {
                buf[len] = extra.value();
                ++len;
            }
        }
    }
    return Digits{buf.slice_unchecked(0, len), static_cast<i16>(k)};
}

}  // namespace quon::num::flt2dec::strategy::dragon
