// Decimal forms of the integers: four digits per division by 10000 for the
// 64-bit and narrower types, and for 128 bits a split into 19-digit blocks by
// at most two exact divisions by 10^19.
#include "base/fmt/formatter.hpp"
#include "base/fmt/num.hpp"
#include "base/fmt/num/digit_pairs.hpp"
#include "base/fmt/num/div128.hpp"
#include "base/fmt/num/integral.hpp"
#include "base/num/ascii_digits.hpp"
#include "base/panicking/assert.hpp"

namespace quon::fmt::int_fmt {

namespace {

constexpr u64 TEN_POW_4 = 10'000;
constexpr u64 TEN_POW_8 = 100'000'000;
constexpr u64 TEN_POW_16 = 10'000'000'000'000'000;
constexpr u64 TEN_POW_19 = 10'000'000'000'000'000'000u;

// Exactly four digits of r (< 10^4) at `out`. r / 100 as (r * 5243) >> 19
// is exact for every r below 43699.
inline void write_4(char* out, u32 r) {
    const u32 hi = (r * 5243) >> 19;
    write_pair(out, hi);
    write_pair(out + 2, r - hi * 100);
}
// Exactly eight digits of r (< 10^8) at `out`.
inline void write_8(char* out, u32 r) {
    write_4(out, r / 10000);
    write_4(out + 4, r % 10000);
}

// The most significant group (n < 10000) before `p`: one pair if n >= 100,
// then a single digit or a pair. Returns the new cursor.
inline char* write_head(u32 n, char* p) {
    if (n >= 100) {
        const u32 q = (n * 5243) >> 19;
        p -= 2;
        write_pair(p, n - q * 100);
        n = q;
    }
    if (n < 10) {
        *--p = static_cast<char>('0' + n);
    } else {
        p -= 2;
        write_pair(p, n);
    }
    return p;
}

// Writes the digits of n in front of `p` (the steps of the decimal routine:
// four digits per division by 10000, the last group without leading zeros)
// and returns the new cursor.
inline char* write_decimal(u64 n, char* p) {
    // Once the value fits 32 bits the divisions run on 32-bit quantities.
    while (n > 0xFFFF'FFFFu) {
        const u64 q = n / TEN_POW_4;
        p -= 4;
        write_4(p, static_cast<u32>(n - q * TEN_POW_4));
        n = q;
    }
    u32 m = static_cast<u32>(n);
    while (m >= TEN_POW_4) {
        const u32 q = m / 10000;
        p -= 4;
        write_4(p, m - q * 10000);
        m = q;
    }
    return write_head(m, p);
}

// The d = decimal_len(n) digits of n at out[0, d), built as blocks of
// eight in registers and stored whole, without a loop: a block's leading
// zeros are shifted out, or overwritten by the block before it. Stores up
// to out[max(d, 8)); the bytes past the digits are scratch.
inline void write_decimal_blocks(u64 n, usize d, char* out) {
    auto store = [](char* at, u64 text) { mem::copy(at, &text, 8); };
    if (d <= 8) {
        store(out, num::eight_digits(static_cast<u32>(n)) >> (8 * (8 - d)));
        return;
    }
    const u32 low = static_cast<u32>(n % TEN_POW_8);
    const u64 high = n / TEN_POW_8;
    if (d <= 16) {
        store(out, num::eight_digits(static_cast<u32>(high)) >> (8 * (16 - d)));
    } else {
        // At most 4 digits above the 16 low ones: 2^64 < 1.9 * 10^19.
        store(out, num::eight_digits(static_cast<u32>(high / TEN_POW_8)) >> (8 * (24 - d)));
        store(out + d - 16, num::eight_digits(static_cast<u32>(high % TEN_POW_8)));
    }
    store(out + d - 8, num::eight_digits(low));
}

// The digits on the stack, handed to the padding (or to a sink that lends
// no room). Out of line, so that the path in place needs no buffer.
[[gnu::noinline]] Result fmt_u64_on_stack(u64 n, bool is_nonnegative, Formatter& f) {
    char buf[DEC_BUF_LEN];
    char* const p = write_decimal(n, buf + DEC_BUF_LEN);
    return write_integral(f, is_nonnegative, "", buf, static_cast<usize>(p - buf), DEC_BUF_LEN);
}

}  // namespace

Result fmt_u64(u64 n, bool is_nonnegative, Formatter& f) {
    // Without a width the text is the sign, if any, and the digits; a sink
    // that lends room gets them in place.
    if (f.width().is_none()) [[likely]] {
        const usize sign = static_cast<usize>(!is_nonnegative || f.sign_plus());
        const usize digits = num::decimal_len(n);
        const usize len = sign + digits;
        // The block stores reach at least 8 bytes past the sign.
        if (char* room = f.reserve(sign + (digits > 8 ? digits : 8))) {
            room[0] = is_nonnegative ? '+' : '-';  // overwritten by a digit when unsigned
            write_decimal_blocks(n, digits, room + sign);
            f.commit(len);
            return ok();
        }
    }
    return fmt_u64_on_stack(n, is_nonnegative, f);
}

usize write_u64_text(u64 n, bool is_nonnegative, char* out) {
    const usize sign = static_cast<usize>(!is_nonnegative);
    const usize digits = num::decimal_len(n);
    out[0] = '-';  // overwritten by a digit when nonnegative
    write_decimal_blocks(n, digits, out + sign);
    return sign + digits;
}

void parse_u64_into(u64 n, char* buf, usize* curr) {
    QUON_ASSERT(*curr > 19);
    usize cur = *curr;
    // Inner blocks keep their leading zeros; only the top group drops them.
    if (n >= TEN_POW_16) {
        const u64 r = n % TEN_POW_16;
        n /= TEN_POW_16;
        cur -= 16;
        write_8(buf + cur, static_cast<u32>(r / TEN_POW_8));
        write_8(buf + cur + 8, static_cast<u32>(r % TEN_POW_8));
    }
    if (n >= TEN_POW_8) {
        const u32 r = static_cast<u32>(n % TEN_POW_8);
        n /= TEN_POW_8;
        cur -= 8;
        write_8(buf + cur, r);
    }
    u32 m = static_cast<u32>(n);  // < 10^8
    if (m >= TEN_POW_4) {
        const u32 r = m % 10000;
        m /= 10000;
        cur -= 4;
        write_4(buf + cur, r);
    }
    *curr = static_cast<usize>(write_head(m, buf + cur) - buf);
}

Result fmt_u128(u128 n, bool is_nonnegative, Formatter& f) {
    char buf[DEC_BUF_LEN];
    usize cur = DEC_BUF_LEN;
    // Below 10^19 the value is a single block: one comparison, no division.
    DivRem<u128> low{0, static_cast<u64>(n)};
    if (n >= TEN_POW_19) low = div_rem<TEN_POW_19>(n);
    parse_u64_into(low.rem, buf, &cur);
    if (low.quot != 0) {
        // The low block occupies exactly positions 20..38.
        mem::fill(buf + 20, '0', cur - 20);
        cur = 20;
        const DivRem<u128> mid = div_rem<TEN_POW_19>(low.quot);
        parse_u64_into(mid.rem, buf, &cur);
        if (mid.quot != 0) {
            // At most 3: 2^128 < 4 * 10^38.
            mem::fill(buf + 1, '0', cur - 1);
            cur = 0;
            buf[0] = static_cast<char>('0' + static_cast<u32>(mid.quot));
        }
    }
    return write_integral(f, is_nonnegative, "", buf, cur, DEC_BUF_LEN);
}

}  // namespace quon::fmt::int_fmt
