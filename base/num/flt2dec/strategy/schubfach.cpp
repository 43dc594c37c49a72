#include "base/num/flt2dec/strategy/schubfach.hpp"

#include "base/num/flt2dec/strategy/grisu.hpp"
#include "base/num/flt2dec/strategy/schubfach_impl.hpp"

namespace quon::num::flt2dec::strategy::schubfach {

using namespace detail;

Decimal to_decimal(u64 c, i32 q, bool lower_closer, bool inclusive) { return shortest(c, q, lower_closer, inclusive); }

Decimal to_decimal(double v) { return decimal_of(v); }
Decimal to_decimal(float v) { return decimal_of(v); }

Digits format_shortest(double v, u8* buf) { return write_digits<double>(decimal_of(v), buf); }
Digits format_shortest(float v, u8* buf) { return write_digits<float>(decimal_of(v), buf); }

Digits format_shortest(const Decoded& d, Slice<u8> buf) {
    QUON_ASSERT(buf.len() >= MAX_SIG_DIGITS);
    // Back from the decoder's scaled form: mant = 2c (minus = plus = 1) or
    // 4c (minus = 1, plus = 2), exp = q - 1 or q - 2.
    const bool lower_closer = d.plus == 2;
    const unsigned shift = lower_closer ? 2 : 1;
    const u64 c = d.mant >> shift;
    const i32 q = static_cast<i32>(d.exp) + static_cast<i32>(shift);
    const bool shaped = d.minus == 1 && (d.plus == 1 || d.plus == 2) && (c << shift) == d.mant;
    // Tiny significands outside the subnormal exponents could have several
    // one-digit candidates around a coarse one; leave them, and every other
    // interval, to the general generators.
    const bool in_range = c > 10 || q == -1074 || q == -149;
    if (shaped && in_range && c > 0 && c < (u64{1} << 53) && q >= -1074 && q <= 971) [[likely]] {
        // The digits start inside the 17 written bytes; move them to the front.
        u8 text[MAX_SIG_DIGITS];
        Digits g = write_digits<double>(shortest(c, q, lower_closer, d.inclusive), text);
        mem::copy(buf.data(), g.data, g.len);
        g.data = buf.data();
        return g;
    }
    return grisu::format_shortest(d, buf);
}

}  // namespace quon::num::flt2dec::strategy::schubfach
