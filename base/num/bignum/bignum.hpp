// Fixed-capacity unsigned big integers for exact float conversion.
//
// `BigInt<D, N>` holds N digits of type D (u8, u16 or u32), least significant
// first, and never allocates. `Big32x40` (1280 bits) serves the exact
// algorithms of float formatting and parsing; `Big8x3` (24 bits) has the same
// operations at a size where carries and overflows happen after a few digits,
// which makes it the instance to test them on.
//
// Invariant: digits at and above `size` are zero. `size` never shrinks by
// itself: an operation that may clear high digits (subtraction, division by a
// small value) leaves it as it was. Every operation that would need more than
// N digits panics with an index-out-of-bounds message.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/formatter.hpp"
#include "base/num/bignum/full_ops.hpp"
#include "base/panicking/assert.hpp"
#include "base/panicking/entry.hpp"
#include "base/slice/slice.hpp"

namespace quon::num::bignum {

// The largest power of 5 that fits one digit, and its exponent.
template <class D>
struct LargestPow5;
template <>
struct LargestPow5<u8> {
    static constexpr u8 value = 125;
    static constexpr usize exp = 3;
};
template <>
struct LargestPow5<u16> {
    static constexpr u16 value = 15625;
    static constexpr usize exp = 6;
};
template <>
struct LargestPow5<u32> {
    static constexpr u32 value = 1220703125;
    static constexpr usize exp = 13;
};

// GCC 12 at -O3 unrolls the digit loops of the 3-digit instance and then
// warns about writes in unrolled iterations that the size invariant rules
// out ("writing 1 byte into a region of size 0"); every index here is either
// below N by that invariant or checked by `index`.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif

template <class D, usize N>
class BigInt {
    using Ops = FullOps<D>;
    static constexpr usize W = sizeof(D) * 8;

public:
    using Digit = D;
    static constexpr usize CAPACITY = N;
    static constexpr usize BITS = N * W;

    // Zero with no digits in use.
    constexpr BigInt() : size(0), base{} {}

    // size 1 and base[0] = v, also for v = 0.
    static constexpr BigInt from_small(D v) {
        BigInt b;
        b.base[0] = v;
        b.size = 1;
        return b;
    }

    // The digits of v; size is the number of digits needed (0 for v = 0).
    static BigInt from_u64(u64 v) {
        BigInt b;
        usize sz = 0;
        while (v > 0) {
            b.base[index(sz)] = static_cast<D>(v);
            if constexpr (W < 64) v >>= W;
            else v = 0;
            ++sz;
        }
        b.size = sz;
        return b;
    }

    Slice<const D> digits() const { return Slice<const D>(base, size); }

    // Bit i of the value; i must be below N * W.
    bool get_bit(usize i) const { return (base[index(i / W)] >> (i % W)) & 1; }

    bool is_zero() const {
        assume_valid();
        for (usize i = 0, n = used(); i < n; ++i)
            if (base[i] != 0) return false;
        return true;
    }

    // Index of the highest set bit plus one; 0 for zero.
    usize bit_length() const {
        assume_valid();
        usize i = size;
        while (i > 0 && base[i - 1] == 0) --i;
        if (i == 0) return 0;
        const D top = base[i - 1];
        usize bits = 0;
        for (D t = top; t != 0; t = static_cast<D>(t >> 1)) ++bits;
        return (i - 1) * W + bits;
    }

    BigInt& add(const BigInt& other) {
        assume_valid();
        other.assume_valid();
        usize sz = size > other.size ? size : other.size;
        bool carry = false;
        for (usize i = 0; i < sz; ++i) {
            auto r = Ops::full_add(base[i], other.base[i], carry);
            base[i] = r.sum;
            carry = r.carry;
        }
        if (carry) {
            base[index(sz)] = 1;
            ++sz;
        }
        size = sz;
        return *this;
    }

    BigInt& add_small(D v) {
        assume_valid();
        auto r = Ops::full_add(base[0], v, false);
        base[0] = r.sum;
        usize i = 1;
        while (r.carry) {
            r = Ops::full_add(base[index(i)], 1, false);
            base[i] = r.sum;
            ++i;
        }
        if (i > size) size = i;
        return *this;
    }

    // self - other; panics with "assertion failed: noborrow" when other > self.
    BigInt& sub(const BigInt& other) {
        assume_valid();
        other.assume_valid();
        const usize sz = size > other.size ? size : other.size;
        bool noborrow = true;
        for (usize i = 0; i < sz; ++i) {
            auto r = Ops::full_add(base[i], static_cast<D>(~other.base[i]), noborrow);
            base[i] = r.sum;
            noborrow = r.carry;
        }
        QUON_ASSERT(noborrow);
        size = sz;
        return *this;
    }

    BigInt& mul_small(D v) {
        assume_valid();
        D carry = 0;
        for (usize i = 0, n = used(); i < n; ++i) {
            auto r = Ops::full_mul(base[i], v, carry);
            base[i] = r.low;
            carry = r.high;
        }
        if (carry > 0) {
            base[index(size)] = carry;
            ++size;
        }
        return *this;
    }

    BigInt& mul_pow2(usize bits) {
        assume_valid();
        const usize digits = bits / W;
        const usize rest = bits % W;
        if (digits >= N) [[unlikely]]
            panicking::panic(str::from_c_str(DIGITS_ASSERTION.text));
        if (digits >= N) __builtin_unreachable();

        // Whole digits first: shift by `digits` places.
        if (digits > 0) {
            for (usize i = size; i-- > 0;) base[index(i + digits)] = base[i];
            for (usize i = 0; i < digits; ++i) base[i] = 0;
        }
        usize sz = size + digits;
        // Then the remaining bits. A value with no digits in use has nothing
        // to shift (and no top digit to read).
        if (rest > 0 && sz > 0) {
            const usize last = sz;
            const D overflow = static_cast<D>(base[last - 1] >> (W - rest));
            if (overflow > 0) {
                base[index(last)] = overflow;
                ++sz;
            }
            for (usize i = last - 1; i > digits; --i)
                base[i] = static_cast<D>((base[i] << rest) | (base[i - 1] >> (W - rest)));
            base[digits] = static_cast<D>(base[digits] << rest);
        }
        size = sz;
        return *this;
    }

    BigInt& mul_pow5(usize e) {
        constexpr D big = LargestPow5<D>::value;
        constexpr usize big_exp = LargestPow5<D>::exp;
        while (e >= big_exp) {
            mul_small(big);
            e -= big_exp;
        }
        D rest = 1;
        for (usize i = 0; i < e; ++i) rest = static_cast<D>(rest * 5);
        return mul_small(rest);
    }

    // Long multiplication by the little-endian digits `other`.
    BigInt& mul_digits(Slice<const D> other) {
        assume_valid();
        D ret[N] = {};
        usize retsz;
        if (size < other.len())
            retsz = mul_inner(ret, Slice<const D>(base, size), other);
        else
            retsz = mul_inner(ret, other, Slice<const D>(base, size));
        for (usize i = 0; i < N; ++i) base[i] = ret[i];
        size = retsz;
        return *this;
    }

    // Divides in place by a non-zero small value; returns the remainder.
    // size is unchanged.
    D div_rem_small(D other) {
        assume_valid();
        QUON_ASSERT(other > 0);
        D borrow = 0;
        for (usize i = size; i-- > 0;) {
            auto qr = Ops::full_div_rem(base[i], other, borrow);
            base[i] = qr.quot;
            borrow = qr.rem;
        }
        return borrow;
    }

    // Binary long division: q = self / d, r = self % d; self is unchanged.
    void div_rem(const BigInt& d, BigInt& q, BigInt& r) const {
        QUON_ASSERT(!d.is_zero());
        for (usize i = 0; i < N; ++i) {
            q.base[i] = 0;
            r.base[i] = 0;
        }
        r.size = d.size;
        q.size = 1;
        bool q_is_zero = true;
        for (usize i = bit_length(); i-- > 0;) {
            r.mul_pow2(1);
            r.base[0] = static_cast<D>(r.base[0] | (get_bit(i) ? 1 : 0));
            if (r.cmp(d) >= 0) {
                r.sub(d);
                const usize digit = i / W;
                q.base[digit] = static_cast<D>(q.base[digit] | (D{1} << (i % W)));
                if (q_is_zero) {
                    q.size = digit + 1;
                    q_is_zero = false;
                }
            }
        }
    }

    // Ordering: digits compared from the higher of both sizes down.
    int cmp(const BigInt& other) const {
        assume_valid();
        other.assume_valid();
        for (usize i = size > other.size ? size : other.size; i-- > 0;) {
            if (base[i] != other.base[i]) return base[i] < other.base[i] ? -1 : 1;
        }
        return 0;
    }

    // Equality compares all N digits, so `size` takes no part.
    friend bool operator==(const BigInt& a, const BigInt& b) {
        for (usize i = 0; i < N; ++i)
            if (a.base[i] != b.base[i]) return false;
        return true;
    }
    friend bool operator<(const BigInt& a, const BigInt& b) { return a.cmp(b) < 0; }
    friend bool operator<=(const BigInt& a, const BigInt& b) { return a.cmp(b) <= 0; }
    friend bool operator>(const BigInt& a, const BigInt& b) { return a.cmp(b) > 0; }
    friend bool operator>=(const BigInt& a, const BigInt& b) { return a.cmp(b) >= 0; }

    // One more than the index of the highest digit in use.
    usize size;
    // The digits, least significant first.
    D base[N];

private:
    // The size invariant, stated for the optimizer (its range analysis cannot
    // see that size never exceeds N).
    void assume_valid() const {
        if (size > N) __builtin_unreachable();
    }
    // size, clamped to the capacity in a way the optimizer can follow.
    usize used() const { return size < N ? size : N; }

    // "assertion failed: digits < N" with N written out.
    struct Message {
        char text[40];
    };
    static constexpr Message digits_assertion() {
        Message m{};
        const char prefix[] = "assertion failed: digits < ";
        usize len = 0;
        for (; prefix[len] != 0; ++len) m.text[len] = prefix[len];
        char digits[20];
        usize n = 0;
        for (usize v = N; v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
        while (n > 0) m.text[len++] = digits[--n];
        return m;
    }
    static constexpr Message DIGITS_ASSERTION = digits_assertion();

    // A digit index, checked against the capacity.
    static usize index(usize i) {
        if (i >= N) [[unlikely]]
            panicking::panic_bounds_check(i, N);
        return i;
    }

    // ret = a * b with `a` as the outer loop; returns the size of the product.
    static usize mul_inner(D (&ret)[N], Slice<const D> a, Slice<const D> b) {
        usize retsz = 0;
        for (usize i = 0; i < a.len(); ++i) {
            const D x = a.data()[i];
            if (x == 0) continue;
            usize sz = b.len();
            D carry = 0;
            for (usize j = 0; j < b.len(); ++j) {
                auto r = Ops::full_mul_add(x, b.data()[j], ret[index(i + j)], carry);
                ret[i + j] = r.low;
                carry = r.high;
            }
            if (carry > 0) {
                ret[index(i + sz)] = carry;
                ++sz;
            }
            if (retsz < i + sz) retsz = i + sz;
        }
        return retsz;
    }
};

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

using Big32x40 = BigInt<u32, 40>;
using Big8x3 = BigInt<u8, 3>;

extern template class BigInt<u32, 40>;
extern template class BigInt<u8, 3>;

// Writes `value` in lower-case hexadecimal, zero-padded to `min_width` digits.
fmt::Result write_hex(fmt::Formatter& f, u64 value, usize min_width);

}  // namespace quon::num::bignum

namespace quon::fmt {

// Debug: "0x", the top digit unpadded, then "_" and each lower digit as
// zero-padded hexadecimal (two characters per byte of the digit type), from
// high to low: 2^32 + 5 in a `Big32x40` prints 0x1_00000005.
template <class D, usize N>
struct Impl<quon::num::bignum::BigInt<D, N>, Debug> {
    static Result fmt(const quon::num::bignum::BigInt<D, N>& b, Formatter& f) {
        const usize top = (b.size > 0 ? b.size : 1) - 1;
        if (f.write_str("0x").is_err()) return err();
        if (quon::num::bignum::write_hex(f, b.base[top], 0).is_err()) return err();
        for (usize i = top; i-- > 0;) {
            if (f.write_str("_").is_err()) return err();
            if (quon::num::bignum::write_hex(f, b.base[i], sizeof(D) * 2).is_err()) return err();
        }
        return ok();
    }
};

}  // namespace quon::fmt
