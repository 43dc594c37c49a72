// Integer parsing. The digits are read in two phases: first as many as can
// never overflow the type (so no checks but the digit test, and for radix 10
// eight digits at a time), then the rest with exact overflow checks in the
// target type itself. Both phases give exactly what a byte-by-byte checked
// parse gives: an overflow cannot happen in the first phase, so the first
// failing byte is the same.
#include "base/num/from_str_radix.hpp"

#include "base/fmt/format_args.hpp"
#include "base/fmt/num.hpp"
#include "base/panicking/assert.hpp"

namespace quon::num {

namespace {

constexpr u8 NOT_A_DIGIT = 0xFF;

// The digit value of every byte: 0-9 for '0'-'9', 10-35 for the letters of
// either case, NOT_A_DIGIT for everything else, including every byte of a
// multi-byte character. A letter's value is at least 10, so below radix 11
// it fails the `< radix` test like any other non-digit.
struct DigitValues {
    u8 of[256];
    constexpr DigitValues() : of() {
        for (unsigned b = 0; b < 256; ++b) of[b] = NOT_A_DIGIT;
        for (unsigned d = 0; d < 10; ++d) of['0' + d] = static_cast<u8>(d);
        for (unsigned d = 0; d < 26; ++d) {
            of['a' + d] = static_cast<u8>(10 + d);
            of['A' + d] = static_cast<u8>(10 + d);
        }
    }
};
constexpr DigitValues DIGIT_VALUES;

// For each radix, how many leading digits can never overflow T in either
// direction: the largest k with radix^k - 1 <= MAX<T> (and |MIN<T>| >= MAX<T>).
template <class T>
struct SafeDigits {
    u8 of[37];
    constexpr SafeDigits() : of() {
        const u128 max = static_cast<u128>(MAX<T>);
        for (u32 r = 2; r <= 36; ++r) {
            // One more digit is safe while r^(k+1) <= max + 1, that is while
            // r^k <= floor((max + 1) / r), written so that nothing overflows.
            const u128 limit = (max - (r - 1)) / r + 1;
            u128 power = 1;  // r^k
            u8 k = 0;
            while (power <= limit) {
                ++k;
                if (power > max / r) break;  // r^(k+1) > max: no further digit fits
                power *= r;
            }
            of[r] = k;
        }
    }
};

// The unsigned type that accumulates the unchecked digits.
template <class T>
using Accumulator = std::conditional_t<(sizeof(T) <= 4), u32, std::conditional_t<(sizeof(T) <= 8), u64, u128>>;

// Eight ASCII digits at once, read as a little-endian word (first character
// in the lowest byte). The test: every byte has high nibble 3, and adding 6
// does not carry it out of 3 (so the low nibble is at most 9); a carry between
// bytes only comes from a byte of 0xFA or more, which fails the first half.
constexpr u64 ONES = 0x0101010101010101ull;
inline bool is_eight_digits(u64 w) {
    return ((w & (0xF0 * ONES)) | (((w + 0x06 * ONES) & (0xF0 * ONES)) >> 4)) == 0x33 * ONES;
}
// The value of eight digits that passed the test: pairs first (byte 2k holds
// 10 * d[2k] + d[2k+1]), then two multiplications gather the four pairs.
inline u32 eight_digits_value(u64 w) {
    w -= 0x30 * ONES;
    w = w * 10 + (w >> 8);
    const u64 pairs_0_2 = w & 0x000000FF000000FFull;
    const u64 pairs_1_3 = (w >> 16) & 0x000000FF000000FFull;
    return static_cast<u32>((pairs_0_2 * (100 + (1000000ull << 32)) + pairs_1_3 * (1 + (10000ull << 32))) >> 32);
}

[[noreturn, gnu::cold]] void radix_out_of_range(u32 radix) {
    QUON_PANIC("from_str_radix_int: must lie in the range `[2, 36]` - found {}", radix);
}

// The value of `byte` as a digit; at least `radix` when it is none. Up to
// radix 10 a subtraction does it (bytes below '0' wrap around to large values).
template <u32 Fixed>
inline u32 digit_of(u8 byte) {
    if constexpr (Fixed != 0 && Fixed <= 10)
        return static_cast<u32>(byte) - '0';
    else
        return DIGIT_VALUES.of[byte];
}

// The digits after the sign, both phases. `Fixed` is the radix when it is
// known at compile time, 0 when it is the run-time `radix`. Kept out of line
// so that the short texts handled in `parse` pay for none of its registers.
template <Integer T, u32 Fixed>
[[gnu::noinline]] Result<T, ParseIntError> parse_digits(const u8* p, usize len, bool negative, u32 radix) {
    if constexpr (Fixed != 0) radix = Fixed;

    // Phase 1: the digits that cannot overflow.
    static constexpr SafeDigits<T> SAFE{};
    const usize safe = SAFE.of[radix];
    const usize head = len < safe ? len : safe;
    Accumulator<T> acc = 0;
    usize i = 0;
    if constexpr (Fixed == 10 && sizeof(T) >= 4 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        for (; i + 8 <= head; i += 8) {
            u64 w;
            mem::copy(&w, p + i, 8);
            if (!is_eight_digits(w)) return Err(ParseIntError(IntErrorKind::InvalidDigit));
            acc = static_cast<Accumulator<T>>(acc * 100'000'000u + eight_digits_value(w));
        }
    }
    for (; i < head; ++i) {
        const u32 d = digit_of<Fixed>(p[i]);
        if (d >= radix) return Err(ParseIntError(IntErrorKind::InvalidDigit));
        acc = static_cast<Accumulator<T>>(acc * radix + d);
    }
    using U = Unsigned<T>;
    T value = negative ? static_cast<T>(static_cast<U>(U{0} - static_cast<U>(acc))) : static_cast<T>(acc);

    // Phase 2: the rest, with exact overflow checks in T.
    for (; i < len; ++i) {
        const u32 d = digit_of<Fixed>(p[i]);
        if (d >= radix) return Err(ParseIntError(IntErrorKind::InvalidDigit));
        if (negative) {
            if (__builtin_mul_overflow(value, radix, &value) || __builtin_sub_overflow(value, d, &value))
                return Err(ParseIntError(IntErrorKind::NegOverflow));
        } else {
            if (__builtin_mul_overflow(value, radix, &value) || __builtin_add_overflow(value, d, &value))
                return Err(ParseIntError(IntErrorKind::PosOverflow));
        }
    }
    return Ok(value);
}

// Text to T: empty text, lone signs and the sign itself, then the digits.
template <Integer T, u32 Fixed>
inline Result<T, ParseIntError> parse(const u8* p, usize len, u32 radix) {
    if (len == 0) return Err(ParseIntError(IntErrorKind::Empty));

    // A lone sign is an invalid digit for every type; '-' is a sign only
    // for signed types and otherwise fails below as a non-digit.
    bool negative = false;
    if (p[0] == '+' || p[0] == '-') {
        if (len == 1) return Err(ParseIntError(IntErrorKind::InvalidDigit));
        if (p[0] == '+') {
            ++p;
            --len;
        } else if constexpr (is_signed<T>) {
            negative = true;
            ++p;
            --len;
        }
    }

    // Decimal texts shorter than one eight-digit block that cannot overflow:
    // a plain loop, right here (nine decimal digits fit 32 bits).
    if constexpr (Fixed == 10) {
        constexpr usize SAFE = SafeDigits<T>{}.of[Fixed];
        constexpr usize QUICK = SAFE < 9 ? SAFE : 9;
        if (len <= QUICK) {
            u32 acc = 0;
            for (usize i = 0; i < len; ++i) {
                const u32 d = digit_of<Fixed>(p[i]);
                if (d >= Fixed) return Err(ParseIntError(IntErrorKind::InvalidDigit));
                acc = acc * Fixed + d;
            }
            using U = Unsigned<T>;
            return Ok(negative ? static_cast<T>(static_cast<U>(U{0} - static_cast<U>(acc))) : static_cast<T>(acc));
        }
    }
    return parse_digits<T, Fixed>(p, len, negative, radix);
}

}  // namespace

template <Integer T>
Result<T, ParseIntError> from_str_radix(str text, u32 radix) {
    if (radix < 2 || radix > 36) [[unlikely]]
        radix_out_of_range(radix);
    if (radix == 10) return parse<T, 10>(text.bytes(), text.len(), 10);
    return parse<T, 0>(text.bytes(), text.len(), radix);
}

template <Integer T>
Result<T, ParseIntError> detail::from_str_decimal(str text) {
    return parse<T, 10>(text.bytes(), text.len(), 10);
}

#define QUON_INSTANTIATE_PARSE(T)                                             \
    template Result<T, ParseIntError> from_str_radix<T>(str text, u32 radix); \
    template Result<T, ParseIntError> detail::from_str_decimal<T>(str text);

QUON_INSTANTIATE_PARSE(signed char)
QUON_INSTANTIATE_PARSE(short)
QUON_INSTANTIATE_PARSE(int)
QUON_INSTANTIATE_PARSE(long)
QUON_INSTANTIATE_PARSE(long long)
QUON_INSTANTIATE_PARSE(i128)
QUON_INSTANTIATE_PARSE(unsigned char)
QUON_INSTANTIATE_PARSE(unsigned short)
QUON_INSTANTIATE_PARSE(unsigned int)
QUON_INSTANTIATE_PARSE(unsigned long)
QUON_INSTANTIATE_PARSE(unsigned long long)
QUON_INSTANTIATE_PARSE(u128)

#undef QUON_INSTANTIATE_PARSE

}  // namespace quon::num
