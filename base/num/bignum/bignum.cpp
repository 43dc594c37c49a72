/*
 * Compiles the two big-integer instances once and defines the hex writer their Debug form uses.
 */
#include "base/num/bignum/bignum.hpp"

#include "base/fmt/formatter.hpp"

namespace quon::num::bignum {

template class BigInt<u32, 40>;
template class BigInt<u8, 3>;

// Fills the buffer from its end; zero still gives one digit, and padding stops at 16. Value 5 with
// width 8 gives 00000005.
fmt::Result write_hex(fmt::Formatter& f, u64 value, usize min_width) {
    char buf[16];
    usize cur = 16;
    do {
        buf[--cur] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0);
    while (cur > 0 && 16 - cur < min_width) buf[--cur] = '0';
    return f.write_str(str::from_utf8_unchecked(buf + cur, 16 - cur));
}

}  // namespace quon::num::bignum
