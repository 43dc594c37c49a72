#include "base/num/flt2dec/strategy/grisu.hpp"

#include "base/num/flt2dec/strategy/dragon.hpp"
#include "base/panicking/assert.hpp"

namespace quon::num::flt2dec::strategy::grisu {

namespace {

// The bodies of cached_power and max_pow10_no_more_than, for the generators
// to inline.
inline Cached cached_power_of(i16 gamma) {
    const i32 offset = CACHED_POW10_FIRST_E;
    const i32 range = 80;  // entries - 1
    const i32 domain = CACHED_POW10_LAST_E - CACHED_POW10_FIRST_E;
    const i32 idx = (static_cast<i32>(gamma) - offset) * range / domain;
    if (idx < 0 || idx > 80) [[unlikely]]
        panicking::panic_bounds_check(static_cast<usize>(idx), 81);
    const CachedPower& c = CACHED_POW10[idx];
    return Cached{static_cast<i16>(c.k), Fp{c.f, c.e}};
}

inline Pow10 max_pow10_of(u32 x) {
    if (x < 10000) {
        if (x < 100) return x < 10 ? Pow10{0, 1} : Pow10{1, 10};
        return x < 1000 ? Pow10{2, 100} : Pow10{3, 1000};
    }
    if (x < 1000000) return x < 100000 ? Pow10{4, 10000} : Pow10{5, 100000};
    if (x < 100000000) return x < 10000000 ? Pow10{6, 1000000} : Pow10{7, 10000000};
    return x < 1000000000 ? Pow10{8, 100000000} : Pow10{9, 1000000000};
}

}  // namespace

Cached cached_power(i16 alpha, i16 gamma) {
    (void)alpha;  // the table's spacing makes the gamma bound sufficient
    return cached_power_of(gamma);
}

Pow10 max_pow10_no_more_than(u32 x) { return max_pow10_of(x); }

namespace {

// Weeds the last digit of the shortest candidate towards the scaled value
// and checks that the result is provably the closest correct one.
// `remainder`: the distance from the digits so far up to the scaled upper
// bound; `threshold`: the width of the scaled interval; `plus1v`: the
// distance from the scaled value to the upper bound; `ten_kappa`: one unit of
// the last digit; `ulp`: the error of the scaled values.
bool round_and_weed(Slice<u8> buf, i16 exp, u64 remainder, u64 threshold, u64 plus1v, u64 ten_kappa, u64 ulp,
                    Digits& result) {
    const u64 plus1v_down = plus1v + ulp;  // plus1 - (v - 1 ulp)
    const u64 plus1v_up = plus1v - ulp;    // plus1 - (v + 1 ulp)
    u8* last = buf.data() + buf.len() - 1;

    // Move the last digit down while that brings the candidate closer to
    // the upper end of the value's error range and stays inside the interval.
    u64 w = remainder;
    while (w < plus1v_up && threshold - w >= ten_kappa &&
           (w + ten_kappa < plus1v_up || plus1v_up - w >= w + ten_kappa - plus1v_up)) {
        *last = static_cast<u8>(*last - 1);
        w += ten_kappa;
    }
    // If one step further would be closer to the lower end of that range,
    // the closest candidate depends on the error: give up.
    if (w < plus1v_down && threshold - w >= ten_kappa &&
        (w + ten_kappa < plus1v_down || plus1v_down - w >= w + ten_kappa - plus1v_down))
        return false;
    // The candidate must lie safely inside the interval, error included.
    if (2 * ulp <= w && w <= threshold - 4 * ulp) {
        result = Digits{buf, exp};
        return true;
    }
    return false;
}

// q = r / TEN and r = r % TEN, with a constant divisor.
template <u32 TEN>
inline u32 split(u32& r) {
    const u32 q = r / TEN;
    r -= q * TEN;
    return q;
}

// Rounds an exact-mode digit string with remainder `remainder` (in units
// where one unit of the last digit is `ten_kappa`) and error `ulp`, or gives
// up when the error makes the direction uncertain.
Option<Digits> possibly_round(Slice<u8> buf, usize len, i16 exp, i16 limit, u64 remainder, u64 ten_kappa,
                              u64 ulp) {
    // The error must be small enough for either direction to be decidable.
    if (ulp >= ten_kappa) return None;
    if (ten_kappa - ulp <= ulp) return None;

    // Safe to round down: even the largest value in the error range is below
    // half a unit.
    if (ten_kappa - remainder > remainder && ten_kappa - 2 * remainder >= 2 * ulp)
        return Some(Digits{buf.slice_unchecked(0, len), exp});

    // Safe to round up: even the smallest value in the error range is at
    // least half a unit.
    if (remainder > ulp && ten_kappa - (remainder - ulp) <= remainder - ulp) {
        const Option<u8> extra = round_up(buf.slice_unchecked(0, len));
        if (extra.is_some()) {
            // 99..9 became 100..0: one more power of ten, and one more digit
            // when the limits allow it.
            ++exp;
            if (exp > limit && len < buf.len()) {
                buf.data()[len] = extra.value();
                ++len;
            }
        }
        return Some(Digits{buf.slice_unchecked(0, len), exp});
    }
    return None;
}

}  // namespace

namespace {

// Grisu3 shortest: the digits when they are provably the shortest, closest
// ones; no digits (len 0) when only Dragon can tell.
Digits shortest(const Decoded& d, Slice<u8> buf) {
    Digits result;
    QUON_ASSERT(d.mant > 0);
    QUON_ASSERT(d.minus > 0);
    QUON_ASSERT(d.plus > 0);
    if (d.mant + d.plus < d.mant) [[unlikely]]
        panicking::panic("assertion failed: d.mant.checked_add(d.plus).is_some()");
    if (d.mant < d.minus) [[unlikely]]
        panicking::panic("assertion failed: d.mant.checked_sub(d.minus).is_some()");
    QUON_ASSERT(buf.len() >= MAX_SIG_DIGITS);
    if (!(d.mant + d.plus < (u64{1} << 61))) [[unlikely]]
        panicking::panic("assertion failed: d.mant + d.plus < (1 << 61)");

    // The bounds and the value as normalized extended floats on one exponent.
    Fp plus = Fp{d.mant + d.plus, d.exp}.normalize();
    Fp minus = Fp{d.mant - d.minus, d.exp}.normalize_to(plus.e);
    Fp v = Fp{d.mant, d.exp}.normalize_to(plus.e);

    // Scale them by a cached power of ten so that the integral part of the
    // scaled upper bound fits 32 bits; each product is off by at most 1 ulp.
    const Cached cached = cached_power_of(static_cast<i16>(GAMMA - plus.e - 64));
    plus = plus.mul(cached.power);
    minus = minus.mul(cached.power);
    v = v.mul(cached.power);

    // Widen the interval by the error, for the digit search: everything in
    // the unsafe interval (minus1, plus1) is a candidate; the safe interval
    // is checked by round_and_weed.
    const u64 plus1 = plus.f + 1;
    const u64 minus1 = minus.f - 1;
    const unsigned e = static_cast<unsigned>(-plus.e);
    const u64 mask = (u64{1} << e) - 1;
    const u32 plus1int = static_cast<u32>(plus1 >> e);
    const u64 plus1frac = plus1 & mask;

    const Pow10 p = max_pow10_of(plus1int);
    const i16 exp = static_cast<i16>(p.kappa - cached.minusk + 1);
    const u64 delta1 = plus1 - minus1;
    const u64 delta1frac = delta1 & mask;
    const u64 plus1v = plus1 - v.f;

    u8* out = buf.data();
    const usize cap = buf.len();
    usize i = 0;

    // Integral digits of plus1, from 10^kappa down, stopping as soon as the
    // rest of plus1 lies within the interval. Each place has its own
    // constant divisor.
    u32 remainder = plus1int;
    auto digit = [&](u32 q, u32 ten) {
        out[i++] = static_cast<u8>('0' + q);
        const u64 plus1rem = (static_cast<u64>(remainder) << e) + plus1frac;
        if (plus1rem >= delta1) return false;
        round_and_weed(Slice<u8>(out, i), exp, plus1rem, delta1, plus1v, static_cast<u64>(ten) << e, 1, result);
        return true;
    };
    switch (p.kappa) {
        case 9:
            if (digit(split<1000000000>(remainder), 1000000000)) return result;
            [[fallthrough]];
        case 8:
            if (digit(split<100000000>(remainder), 100000000)) return result;
            [[fallthrough]];
        case 7:
            if (digit(split<10000000>(remainder), 10000000)) return result;
            [[fallthrough]];
        case 6:
            if (digit(split<1000000>(remainder), 1000000)) return result;
            [[fallthrough]];
        case 5:
            if (digit(split<100000>(remainder), 100000)) return result;
            [[fallthrough]];
        case 4:
            if (digit(split<10000>(remainder), 10000)) return result;
            [[fallthrough]];
        case 3:
            if (digit(split<1000>(remainder), 1000)) return result;
            [[fallthrough]];
        case 2:
            if (digit(split<100>(remainder), 100)) return result;
            [[fallthrough]];
        case 1:
            if (digit(split<10>(remainder), 10)) return result;
            [[fallthrough]];
        default:
            if (digit(split<1>(remainder), 1)) return result;
    }

    // Fractional digits; the error grows tenfold with each one.
    u64 rem = plus1frac;
    u64 threshold = delta1frac;
    u64 ulp = 1;
    for (;;) {
        if (i >= cap) return result;
        rem *= 10;
        threshold *= 10;
        ulp *= 10;
        out[i++] = static_cast<u8>('0' + (rem >> e));
        const u64 r = rem & mask;
        if (r < threshold) {
            round_and_weed(Slice<u8>(out, i), exp, r, threshold, plus1v * ulp, u64{1} << e, ulp, result);
            return result;
        }
        rem = r;
    }
}

}  // namespace

Option<Digits> format_shortest_opt(const Decoded& d, Slice<u8> buf) {
    const Digits r = shortest(d, buf);
    if (r.len > 0) return Some(r);
    return None;
}

Option<Digits> format_exact_opt(const Decoded& d, Slice<u8> buf, i16 limit) {
    QUON_ASSERT(d.mant > 0);
    if (!(d.mant < (u64{1} << 61))) [[unlikely]]
        panicking::panic("assertion failed: d.mant < (1 << 61)");
    QUON_ASSERT(!buf.is_empty());

    Fp v = Fp{d.mant, d.exp}.normalize();
    const Cached cached = cached_power_of(static_cast<i16>(GAMMA - v.e - 64));
    v = v.mul(cached.power);

    const unsigned e = static_cast<unsigned>(-v.e);
    const u64 mask = (u64{1} << e) - 1;
    const u32 vint = static_cast<u32>(v.f >> e);
    const u64 vfrac = v.f & mask;
    // The scaled value is off by at most 1 ulp.
    u64 err = 1;

    const Pow10 p = max_pow10_of(vint);
    const i16 exp = static_cast<i16>(p.kappa - cached.minusk + 1);

    // No digit reaches the limit: only rounding can produce one (a "1" at
    // 10^exp) when the value is at least half of 10^limit.
    if (exp <= limit)
        return possibly_round(buf, 0, exp, limit, v.f / 10, static_cast<u64>(p.ten_kappa) << e, err << e);

    const usize wanted = static_cast<usize>(static_cast<i32>(exp) - limit);
    const usize len = wanted < buf.len() ? wanted : buf.len();
    u8* out = buf.data();
    usize i = 0;

    u32 ten_kappa = p.ten_kappa;
    u32 remainder = vint;
    for (;;) {
        const u32 q = remainder / ten_kappa;
        const u32 r = remainder % ten_kappa;
        out[i++] = static_cast<u8>('0' + q);
        if (i == len) {
            const u64 vrem = (static_cast<u64>(r) << e) + vfrac;
            return possibly_round(buf, len, exp, limit, vrem, static_cast<u64>(ten_kappa) << e, err << e);
        }
        if (i > p.kappa) break;
        ten_kappa /= 10;
        remainder = r;
    }

    // Fractional digits while the error stays below half a unit.
    const u64 maxerr = u64{1} << (e - 1);
    u64 rem = vfrac;
    while (err < maxerr) {
        rem *= 10;
        err *= 10;
        out[i++] = static_cast<u8>('0' + (rem >> e));
        const u64 r = rem & mask;
        if (i == len) return possibly_round(buf, len, exp, limit, r, u64{1} << e, err);
        rem = r;
    }
    return None;
}

Digits format_shortest(const Decoded& d, Slice<u8> buf) {
    const Digits r = shortest(d, buf);
    if (r.len > 0) [[likely]]
        return r;
    return dragon::format_shortest(d, buf);
}

Digits format_exact(const Decoded& d, Slice<u8> buf, i16 limit) {
    Option<Digits> r = format_exact_opt(d, buf, limit);
    if (r.is_some()) [[likely]]
        return r.value();
    return dragon::format_exact(d, buf, limit);
}

}  // namespace quon::num::flt2dec::strategy::grisu
