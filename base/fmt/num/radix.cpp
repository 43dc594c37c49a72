// Binary, octal and hexadecimal forms: the digits of the bit pattern, low
// digit first from the end of a 128-byte buffer (one byte per bit of the
// widest type), handed to `pad_integral` as non-negative with the prefix.
#include "base/fmt/format_args.hpp"
#include "base/fmt/formatter.hpp"
#include "base/fmt/num.hpp"
#include "base/fmt/num/integral.hpp"
#include "base/panicking/assert.hpp"

namespace quon::fmt::int_fmt {

namespace {

constexpr usize RADIX_BUF_LEN = 128;

template <GenericRadix R>
inline void write_digits(u64 x, char* buf, usize& cur) {
    constexpr u64 MASK = (u64{1} << R::SHIFT) - 1;
    do {
        buf[--cur] = static_cast<char>(R::digit(static_cast<u8>(x & MASK)));
        x >>= R::SHIFT;
    } while (x != 0);
}

template <GenericRadix R>
inline Result finish(char* buf, usize cur, Formatter& f) {
    return write_integral(f, true, R::PREFIX, buf, cur, RADIX_BUF_LEN);
}

}  // namespace

void digit_out_of_range(u8 max, u8 x) { QUON_PANIC("number not in the range 0..={}: {}", max, x); }

template <GenericRadix R>
Result fmt_radix_u64(u64 bits, Formatter& f) {
    char buf[RADIX_BUF_LEN];
    usize cur = RADIX_BUF_LEN;
    write_digits<R>(bits, buf, cur);
    return finish<R>(buf, cur, f);
}

template <GenericRadix R>
Result fmt_radix_u128(u128 bits, Formatter& f) {
    constexpr u128 MASK = (u128{1} << R::SHIFT) - 1;
    char buf[RADIX_BUF_LEN];
    usize cur = RADIX_BUF_LEN;
    // 128-bit shifts only while the high word is in use; the rest of the
    // digits (always at least one) come from the 64-bit loop.
    while ((bits >> 64) != 0) {
        buf[--cur] = static_cast<char>(R::digit(static_cast<u8>(bits & MASK)));
        bits >>= R::SHIFT;
    }
    write_digits<R>(static_cast<u64>(bits), buf, cur);
    return finish<R>(buf, cur, f);
}

template Result fmt_radix_u64<Binary>(u64, Formatter&);
template Result fmt_radix_u64<Octal>(u64, Formatter&);
template Result fmt_radix_u64<LowerHex>(u64, Formatter&);
template Result fmt_radix_u64<UpperHex>(u64, Formatter&);
template Result fmt_radix_u128<Binary>(u128, Formatter&);
template Result fmt_radix_u128<Octal>(u128, Formatter&);
template Result fmt_radix_u128<LowerHex>(u128, Formatter&);
template Result fmt_radix_u128<UpperHex>(u128, Formatter&);

Result fmt_pointer(usize address, Formatter& f) {
    const u32 old_flags = f.flags();
    const Option<usize> old_width = f.width();
    if (f.alternate()) {
        f.set_flags(f.flags() | (1u << SignAwareZeroPad));
        // "0x" plus the 16 hexadecimal digits of a 64-bit address.
        if (f.width().is_none()) f.set_width(Some(usize{18}));
    }
    f.set_flags(f.flags() | (1u << Alternate));  // the prefix is always written
    const Result result = fmt_radix_u64<LowerHex>(address, f);
    f.set_width(old_width);
    f.set_flags(old_flags);
    return result;
}

}  // namespace quon::fmt::int_fmt
