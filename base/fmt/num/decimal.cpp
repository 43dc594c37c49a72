// Decimal forms of the integers: four digits per division by 10000 for the
// 64-bit and narrower types, and for 128 bits a split into 19-digit blocks by
// at most two exact divisions by 10^19.
#include "base/fmt/formatter.hpp"
#include "base/fmt/num.hpp"
#include "base/fmt/num/digit_pairs.hpp"
#include "base/fmt/num/div128.hpp"
#include "base/panicking/assert.hpp"

namespace quon::fmt::num {

namespace {

constexpr u64 TEN_POW_4 = 10'000;
constexpr u64 TEN_POW_8 = 100'000'000;
constexpr u64 TEN_POW_16 = 10'000'000'000'000'000;
constexpr u64 TEN_POW_19 = 10'000'000'000'000'000'000u;

// Exactly four digits of r (< 10^4) at `out`.
inline void write_4(char* out, u32 r) {
    write_pair(out, r / 100);
    write_pair(out + 2, r % 100);
}
// Exactly eight digits of r (< 10^8) at `out`.
inline void write_8(char* out, u32 r) {
    write_4(out, r / 10000);
    write_4(out + 4, r % 10000);
}

// One step of the 64-bit writer: the low four digits of n before the cursor.
template <class W>
inline W write_low_4(W n, char* buf, usize& cur) {
    const u32 r = static_cast<u32>(n % TEN_POW_4);
    cur -= 4;
    write_4(buf + cur, r);
    return static_cast<W>(n / TEN_POW_4);
}

// The most significant group (n < 10000): one pair if n >= 100, then a
// single digit or a pair.
inline void write_head(u32 n, char* buf, usize& cur) {
    if (n >= 100) {
        cur -= 2;
        write_pair(buf + cur, n % 100);
        n /= 100;
    }
    if (n < 10) {
        buf[--cur] = static_cast<char>('0' + n);
    } else {
        cur -= 2;
        write_pair(buf + cur, n);
    }
}

}  // namespace

Result fmt_u64(u64 n, bool is_nonnegative, Formatter& f) {
    char buf[DEC_BUF_LEN];
    usize cur = DEC_BUF_LEN;
    // Four digits per division by 10000 while n >= 10000; once the value
    // fits 32 bits the divisions run on 32-bit quantities.
    while (n > 0xFFFF'FFFFu) n = write_low_4<u64>(n, buf, cur);
    u32 m = static_cast<u32>(n);
    while (m >= TEN_POW_4) m = write_low_4<u32>(m, buf, cur);
    write_head(m, buf, cur);
    return f.pad_integral(is_nonnegative, "", str::from_utf8_unchecked(buf + cur, DEC_BUF_LEN - cur));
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
    write_head(m, buf, cur);
    *curr = cur;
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
    return f.pad_integral(is_nonnegative, "", str::from_utf8_unchecked(buf + cur, DEC_BUF_LEN - cur));
}

}  // namespace quon::fmt::num
