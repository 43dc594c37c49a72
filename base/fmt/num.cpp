// Integer formatting. (Initial version: decimal and radix forms; the exponent
// forms and the 128-bit routines are still to come.)
#include "base/fmt/num.hpp"

#include "base/fmt/formatter.hpp"

namespace quon::fmt::num {

namespace {

// The pair for k starts at byte 2 * k, so 7 reads "07" and keeps its leading zero.
constexpr char DIGIT_PAIRS[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

// Fills the buffer from the end backwards, so the digit count need not be known first. For 1234567
// the loop stores 4567 and leaves 123, then 23 is stored, then 1.
Result fmt_u64(u64 n, bool is_nonnegative, Formatter& f) {
    char buf[39];
    usize cur = 39;
    while (n >= 10000) {
        const u64 r = n % 10000;
        n /= 10000;
        mem::copy(buf + cur - 4, DIGIT_PAIRS + 2 * (r / 100), 2);
        mem::copy(buf + cur - 2, DIGIT_PAIRS + 2 * (r % 100), 2);
        cur -= 4;
    }
    if (n >= 100) {
        mem::copy(buf + cur - 2, DIGIT_PAIRS + 2 * (n % 100), 2);
        cur -= 2;
        n /= 100;
    }
    // A lone digit avoids a leading zero from the table; n = 0 also lands here and gives "0".
    if (n < 10) {
        buf[--cur] = static_cast<char>('0' + n);
    } else {
        mem::copy(buf + cur - 2, DIGIT_PAIRS + 2 * n, 2);
        cur -= 2;
    }
    return f.pad_integral(is_nonnegative, "", str::from_utf8_unchecked(buf + cur, 39 - cur));
}

Result fmt_radix_u64(u64 bits, Radix radix, Formatter& f) {
    char buf[128];
    usize cur = 128;
    const unsigned shift = radix == Radix::Binary ? 1 : radix == Radix::Octal ? 3 : 4;
    const char* digits = radix == Radix::UpperHex ? "0123456789ABCDEF" : "0123456789abcdef";
    // The body runs once even for zero, which therefore prints one digit.
    do {
        buf[--cur] = digits[bits & ((1u << shift) - 1)];
        bits >>= shift;
    } while (bits != 0);
    const str prefix = radix == Radix::Binary ? str("0b") : radix == Radix::Octal ? str("0o") : str("0x");
    return f.pad_integral(true, prefix, str::from_utf8_unchecked(buf + cur, 128 - cur));
}

// The hex forms take `bits` and drop the sign; lower case wins if both flags are set.
Result debug_u64(u64 magnitude, u64 bits, bool is_nonnegative, Formatter& f) {
    if (f.debug_lower_hex()) return fmt_radix_u64(bits, Radix::LowerHex, f);
    if (f.debug_upper_hex()) return fmt_radix_u64(bits, Radix::UpperHex, f);
    return fmt_u64(magnitude, is_nonnegative, f);
}

Result fmt_pointer(const void* pointer, Formatter& f) {
    const u32 old_flags = f.flags();
    const Option<usize> old_width = f.width();
    // Must be tested before Alternate is forced on below, or every pointer would be zero-padded.
    if (f.alternate()) {
        f.set_flags(f.flags() | (1u << SignAwareZeroPad));
        // 18 is the "0x" prefix plus 16 hex digits of a 64-bit address.
        if (f.width().is_none()) f.set_width(Some(usize{18}));
    }
    f.set_flags(f.flags() | (1u << Alternate));
    Result r = fmt_radix_u64(reinterpret_cast<usize>(pointer), Radix::LowerHex, f);
    // The result is held in `r`, so the caller's settings come back even when writing fails.
    f.set_width(old_width);
    f.set_flags(old_flags);
    return r;
}

}  // namespace quon::fmt::num
