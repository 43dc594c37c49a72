// Integer and pointer formatting: a table of edge cases, the internal
// contracts, and differential tests against the C library's printf and
// std::to_chars on random values of every width and radix.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "base/fmt/num/div128.hpp"
#include "support/panic_capture.hpp"
#include "support/string_sink.hpp"
#include "support/long_tests.hpp"

namespace quon::fmt {
namespace {

using test::render;
using test::StringSink;

// Renders integers and pointers through compile-time templates and compares the text with literal
// strings, with the C library's output or with reference strings worked out here. The differential
// tests draw their values through random_bits from one generator with a fixed seed, so what a test
// sees depends on the draws made before it. Types of 64 bits or fewer go to snprintf directly;
// wider values are cut into chunks it can print, and the exponent reference works on the decimal
// text so obtained. Other tests call the formatter, the digit functions and the division directly
// to check restored settings, passed-on errors, panics and remainders.
constexpr u128 U128_MAX = ~u128{0};
// Only the top bit is set, which as a signed value is -2^127.
constexpr i128 I128_MIN = static_cast<i128>(u128{1} << 127);
// The largest exponent that fits is 38; 10^39 exceeds 128 bits and would wrap.
constexpr u128 pow10_128(int k) {
    u128 p = 1;
    while (k-- > 0) p *= 10;
    return p;
}

bool long_tests() { return test::long_tests(); }

// `got` is rendered while the table is being built, before any row is compared. `line` lets a
// failure name its row, since the loop itself has just one source line.
struct Row {
    std::string got;
    const char* want;
    int line;
};
// The template text is passed as a template argument and so must be a literal. __LINE__ expands
// where the macro is used, not here.
#define ROW(tmpl, want, ...) Row{render<tmpl>(__VA_ARGS__), want, __LINE__}

TEST(IntFmt, TableOfCases) {
    // A few rules the rows fix: the sign and the prefix count towards the width (-42 in `{:05}` is
    // -0042), the zero flag overrides an alignment (`{:<05}` of 42 is 00042), and a cut exponent
    // form rounds half up (1249 with one decimal is 1.2e3, 1250 is 1.3e3).
    const Row rows[] = {
        // Zero in every form.
        ROW("{}|{:b}|{:o}|{:x}|{:X}|{:?}", "0|0|0|0|0|0", 0, 0, 0, 0, 0, 0),
        ROW("{:e}|{:.2e}|{:#x}|{:#b}|{:#o}", "0e0|0.00e0|0x0|0b0|0o0", 0, 0, 0, 0, 0),
        // Most negative values and bit patterns at the type's own width.
        ROW("{}|{:x}", "-128|80", i8{-128}, i8{-128}),
        ROW("{:b}|{:o}|{:x}|{:X}", "11111111|377|ff|FF", i8{-1}, i8{-1}, i8{-1}, i8{-1}),
        ROW("{}|{:x}", "-32768|8000", i16{-32768}, i16{-32768}),
        ROW("{}|{:X}", "-2147483648|80000000", i32{-2147483647 - 1}, i32{-2147483647 - 1}),
        ROW("{}", "-9223372036854775808", i64{-9223372036854775807 - 1}),
        ROW("{:x}|{:o}", "8000000000000000|1000000000000000000000", i64{-9223372036854775807 - 1},
            i64{-9223372036854775807 - 1}),
        ROW("{}|{}|{}", "255|65535|4294967295", u8{255}, u16{65535}, u32{4294967295u}),
        ROW("{}|{:x}", "18446744073709551615|ffffffffffffffff", ~u64{0}, ~u64{0}),
        ROW("{:x}", "ffffffffffffffffffffffffffffffff", i128{-1}),
        // 128-bit decimal: all 39 digits, the zero-filled low and middle blocks.
        ROW("{}", "340282366920938463463374607431768211455", U128_MAX),
        ROW("{}", "-170141183460469231731687303715884105728", I128_MIN),
        ROW("{}", "170141183460469231731687303715884105727", static_cast<i128>(U128_MAX >> 1)),
        ROW("{}", "10000000000000000000", pow10_128(19)),
        ROW("{}", "9999999999999999999", pow10_128(19) - 1),
        ROW("{}", "10000000000000000001", pow10_128(19) + 1),
        ROW("{}", "18446744073709551616", u128{1} << 64),
        ROW("{}", "100000000000000000000000000000000000000", pow10_128(38)),
        ROW("{}", "100000000000000000000000000000000000001", pow10_128(38) + 1),
        ROW("{}", "200000000000000000010000000000000000000", 2 * pow10_128(38) + pow10_128(19)),
        ROW("{}", "-1", i128{-1}),
        ROW("{:o}", "3777777777777777777777777777777777777777777", U128_MAX),
        ROW("{:b}", "1" "0000000000000000000000000000000000000000000000000000000000000000", u128{1} << 64),
        ROW("{:#X}", "0x10000000000000000", u128{1} << 64),
        // Full buffers: sign or prefix no longer fit in front of the digits.
        ROW("{:+}", "+340282366920938463463374607431768211455", U128_MAX),
        ROW("{:#b}", "0b11111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"
                     "111111111111111111111111111111111111", U128_MAX),
        ROW("{:+#b}", "+0b10000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                      "000000000000000000000000000000000000", I128_MIN),
        // Widths, fill, alignment, sign and zero padding.
        ROW("[{:>6}][{:<6}][{:^6}][{:*^7}]", "[    42][42    ][  42  ][**-42**]", 42, 42, 42, -42),
        ROW("{:+}|{:+}|{:05}|{:+06}|{:<05}", "+0|-3|-0042|+00042|00042", 0, -3, -42, 42, 42),
        ROW("{:#010b}|{:#o}|{:#X}|{:#06x}", "0b00000101|0o10|0xFF|0x00ff", 5, 8, 255, 255),
        ROW("{:>+#8x}|{:<#8x}|", "   +0xff|0xff    |", 255, 255),
        ROW("{:+#x}|{:+#o}|{:+}|{:#}|{:#?}", "+0xff|+0o10|-7|-7|-7", 255, 8, -7, -7, -7),
        ROW("{:045}", "-00000170141183460469231731687303715884105728", I128_MIN),
        ROW("{:.3}|{:5.1}", "12345|   -7", 12345, -7),  // precision does not apply to digits
        ROW("{:x}|{:#b}", "7fffffffffffffff|0b0", ~u64{0} >> 1, u8{0}),
        // Exponent forms.
        ROW("{:e}|{:e}|{:e}|{:E}", "1.2e3|1e3|1.2e1|1.23456E5", 1200, 1000, 12, 123456),
        ROW("{:.3e}|{:.1e}|{:.1e}|{:.1e}|{:.0e}", "5.000e0|1.2e3|1.3e3|1.0e3|2e1", 5, 1249, 1250, 999, 15),
        ROW("{:e}|{:+e}|{:08e}|{:+09e}", "-5e0|+5e0|-001.2e1|+0001.2e1", -5, 5, -12, 12),
        ROW("{:>8e}|{:<8e}|{:*^9e}", "   1.2e1|1.2e1   |**1.2e1**", 12, 12, 12),
        ROW("{:e}", "1.8446744073709551615e19", ~u64{0}),
        ROW("{:.0e}|{:.1e}|{:.25e}", "2e19|1.8e19|1.8446744073709551615000000e19", ~u64{0}, ~u64{0}, ~u64{0}),
        ROW("{:e}", "-1.28e2", i8{-128}),
        ROW("{:e}", "-9.223372036854775808e18", i64{-9223372036854775807 - 1}),
        ROW("{:e}", "3.40282366920938463463374607431768211455e38", U128_MAX),
        ROW("{:E}", "-1.70141183460469231731687303715884105728E38", I128_MIN),
        ROW("{:.0e}|{:.2e}|{:e}", "3e38|3.40e38|1e38", U128_MAX, U128_MAX, pow10_128(38)),
        ROW("{:.3e}", "1.000e29", pow10_128(29) - 1),  // carry out of the top digit in 128 bits
        ROW("{:.1e}", "1.0e10", 9999999999ull),
        ROW("{:e}|{:.1e}", "1.0000000000000000001e19|1.0e19", pow10_128(19) + 1, pow10_128(19) + 1),
        ROW("{:e}", "1.8446744073709551616e19", u128{1} << 64),
        ROW("{:.2e}|{:.0e}", "1.25e2|1e0", 125, 1),
        ROW("{:.40e}", "1.2000000000000000000000000000000000000000e1", 12),
        // Debug: the debug-hex flags, lower case first.
        ROW("{:?}|{:x?}|{:X?}|{:#x?}|{:#X?}", "255|ff|FF|0xff|0xFF", 255, 255, 255, 255, 255),
        ROW("{:?}|{:x?}|{:5?}", "-1|ff|   -1", i8{-1}, i8{-1}, i8{-1}),
        ROW("{:?}|{:x?}", "-170141183460469231731687303715884105728|80000000000000000000000000000000", I128_MIN,
            I128_MIN),
        // Pointers.
        ROW("{:p}|{:?}|{:#p}", "0x1234|0x1234|0x0000000000001234", reinterpret_cast<void*>(0x1234),
            reinterpret_cast<void*>(0x1234), reinterpret_cast<const int*>(0x1234)),
        ROW("{:10p}|{:<10p}|{:#10p}|{:p}", "    0x1234|0x1234    |0x00001234|0x0", reinterpret_cast<void*>(0x1234),
            reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0x1234), static_cast<void*>(nullptr)),
        ROW("{:#p}", "0xffffffffffffffff", reinterpret_cast<void*>(~usize{0})),
    };
    // EXPECT lets the loop go on, so one run reports all the failing rows.
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << "row at line " << r.line;
}

TEST(IntFmt, DebugLowerHexFlagWinsOverUpper) {
    StringSink s;
    Formatter f(s);
    // The flag names are bit numbers, not masks, hence the shifts. With both bits set, 171 must
    // come out as ab, not AB.
    f.set_flags((1u << DebugLowerHex) | (1u << DebugUpperHex));
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // argument.
    ASSERT_TRUE((Impl<int, Debug>::fmt(171, f).is_ok()));
    EXPECT_EQ(s.text, "ab");
}

// An alternate pointer without a width is filled with zeros to 18 characters, as the table shows,
// though the caller set neither a zero flag nor a width. Afterwards the formatter must hold
// exactly what the caller put in, for the six pairs of flags and width tried here.
TEST(IntFmt, PointerRestoresWidthAndFlags) {
    const int x = 0;
    const int* p = &x;
    for (const u32 flags : {0u, 1u << Alternate, (1u << Alternate) | (1u << SignPlus)}) {
        for (const Option<usize> width : {Option<usize>(None), Option<usize>(Some(usize{30}))}) {
            StringSink s;
            Formatter f(s);
            f.set_flags(flags);
            f.set_width(width);
            ASSERT_TRUE((Impl<const int*, Pointer>::fmt(p, f).is_ok()));
            EXPECT_EQ(f.flags(), flags);
            EXPECT_EQ(f.width().is_some(), width.is_some());
            // The value is read only when there is one; the comparison above has already covered
            // the empty case.
            if (width.is_some()) {
                EXPECT_EQ(f.width().value(), 30u);
            }
            // The address changes from run to run, so only the prefix can be looked for.
            EXPECT_NE(s.text.find("0x"), std::string::npos) << s.text;
        }
    }
}

// A sink that fails after accepting `budget` writes.
class FailingSink final : public Write {
public:
    explicit FailingSink(int budget) : budget_(budget) {}
    // The budget is tested before it is lowered: with 2, two writes succeed and the third fails.
    // Later writes go on failing, because the count keeps falling below zero.
    Result write_str(str) override { return budget_-- > 0 ? ok() : err(); }

private:
    int budget_;
};

TEST(IntFmt, WriterErrorsPassThrough) {
    // Each budget moves the failure to a later write. The two arguments together must need more
    // than two writes, or the last round would succeed.
    for (int budget = 0; budget < 3; ++budget) {
        FailingSink sink(budget);
        EXPECT_TRUE((write(sink, format_args<"{:+08e}{:#x}">(-12, 255)).is_err())) << budget;
    }
    const int x = 0;
    // A budget of 0 fails the very first write, so the formatter has to restore its settings on
    // the error path.
    FailingSink sink(0);
    Formatter f(sink);
    f.set_flags(1u << Alternate);
    EXPECT_TRUE((Impl<const int*, Pointer>::fmt(&x, f).is_err()));
    EXPECT_EQ(f.flags(), 1u << Alternate);  // restored on failure too
    EXPECT_TRUE(f.width().is_none());
}

TEST(IntFmt, InternalContractsPanic) {
    // Each digit function accepts only values below its radix, and the message names the range and
    // the value.
    EXPECT_PANIC(int_fmt::Binary::digit(2), "number not in the range 0..=1: 2");
    EXPECT_PANIC(int_fmt::Octal::digit(8), "number not in the range 0..=7: 8");
    EXPECT_PANIC(int_fmt::LowerHex::digit(16), "number not in the range 0..=15: 16");
    EXPECT_PANIC(int_fmt::UpperHex::digit(255), "number not in the range 0..=15: 255");
    EXPECT_EQ(int_fmt::UpperHex::digit(15), 'F');
    EXPECT_EQ(int_fmt::LowerHex::digit(10), 'a');

    char buf[int_fmt::DEC_BUF_LEN];
    // `cur` is the end position from which digits are written towards the front. A u64 can need 20
    // of them, so 19 must be refused and 20 is the smallest start allowed.
    usize cur = 19;
    EXPECT_PANIC(int_fmt::parse_u64_into(1, buf, &cur), "assertion failed: *curr > 19");
    cur = 20;
    int_fmt::parse_u64_into(~u64{0}, buf, &cur);  // 20 digits fill positions 0..19
    EXPECT_EQ(cur, 0u);
    // Nothing terminates the buffer, so the length is given explicitly.
    EXPECT_EQ(std::string(buf, 20), "18446744073709551615");
}

// Returns the generator itself by reference, so `rng()()` is one draw and all callers advance the
// same sequence.
std::mt19937_64& rng() {
    static std::mt19937_64 g(20240601);
    return g;
}

// Random bits of a random length, so that every digit count is well covered,
// with the extreme values mixed in.
u128 random_bits() {
    const u128 raw = (static_cast<u128>(rng()()) << 64) | rng()();
    // The remainder runs from 0 to 128, one value for each possible bit length.
    const unsigned len = rng()() % 129;
    const unsigned pick = rng()() % 16;
    // About one value in sixteen is a run of 1 to 128 ones, and as many are a single set bit; both
    // sit at the edges of digit counts.
    if (pick == 0) return U128_MAX >> (rng()() % 128);
    if (pick == 1) return u128{1} << (rng()() % 128);
    // Length 0 needs its own branch, because shifting a 128-bit value by 128 is undefined. Length
    // 8 shifts by 120 and leaves a value of at most 255.
    return len == 0 ? 0 : raw >> (128 - len);
}

TEST(Div128, MatchesNativeDivision) {
    // The divisor is a template argument of div_rem, so each call below wraps it in a lambda and
    // passes the same number again for the native division. A failed ASSERT leaves only this
    // lambda, and the next divisor is still checked.
    auto check = [](auto div, u64 d) {
        for (int i = 0; i < 20000; ++i) {
            const u128 n = random_bits();
            const int_fmt::DivRem<u128> got = div(n);
            // The remainder is smaller than the divisor, so it fits in 64 bits.
            ASSERT_TRUE(got.quot == n / d && got.rem == static_cast<u64>(n % d)) << i;
        }
        const int_fmt::DivRem<u128> top = div(U128_MAX);
        EXPECT_TRUE(top.quot == U128_MAX / d && top.rem == static_cast<u64>(U128_MAX % d));
    };
    check([](u128 n) { return int_fmt::div_rem<10>(n); }, 10);
    check([](u128 n) { return int_fmt::div_rem<100>(n); }, 100);
    check([](u128 n) { return int_fmt::div_rem<7>(n); }, 7);
    check([](u128 n) { return int_fmt::div_rem<1>(n); }, 1);
    // 10^19 is the largest power of ten that fits in a u64; the next check takes the largest u64
    // itself.
    check([](u128 n) { return int_fmt::div_rem<10'000'000'000'000'000'000u>(n); }, 10'000'000'000'000'000'000u);
    check([](u128 n) { return int_fmt::div_rem<~u64{0}>(n); }, ~u64{0});
}

// snprintf returns the full length even when the text is cut, and that length is used for the
// string, so a result must stay below 256 characters. The longest one here is 128 binary digits.
// The arguments must have exactly the types the format names, which is why callers cast to
// unsigned long long.
template <class... Ts>
std::string c_format(const char* format, Ts... args) {
    char buf[256];
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    return std::string(buf, static_cast<usize>(n));
}

template <class T>
T random_value() {
    // The conversion keeps the low bits: 0x1ff becomes -1 as an i8.
    return static_cast<T>(random_bits());
}

int iterations(int base) { return long_tests() ? base * 50 : base; }

// Decimal, radix, flags and widths of one 64-bit-or-narrower type against
// printf (and std::to_chars for the bare digits in every radix).
template <class T>
void differential_narrow() {
    using U = quon::num::Unsigned<T>;
    constexpr bool is_signed = quon::num::is_signed<T>;
    for (int i = 0; i < iterations(4000); ++i) {
        const T v = random_value<T>();
        // Going through the unsigned type of the same width first stops the sign from spreading:
        // i8{-1} gives 255, not 2^64 - 1.
        const unsigned long long bits = static_cast<U>(v);
        // printf takes a `*` width as an int and render takes it as a usize, so both forms of the
        // same number are kept.
        const int w = static_cast<int>(rng()() % 30);
        const usize uw = static_cast<usize>(w);
        char buf[130];
        for (int base : {2, 8, 10, 16}) {
            // Only base 10 gets the signed value. The other bases get the bit pattern, as to_chars
            // would write a minus sign in front.
            auto r = base == 10 ? std::to_chars(buf, buf + sizeof buf, v) : std::to_chars(buf, buf + sizeof buf, bits, base);
            const std::string want(buf, r.ptr);
            // Templates are fixed at compile time, so the base picks one of four calls.
            const std::string got = base == 2 ? render<"{:b}">(v) : base == 8 ? render<"{:o}">(v)
                                  : base == 10 ? render<"{}">(v) : render<"{:x}">(v);
            ASSERT_EQ(got, want) << base;
        }
        if constexpr (is_signed) {
            const long long s = v;
            ASSERT_EQ(render<"{:+}">(v), c_format("%+lld", s));  // no width: the one-write path
            // In `{0:1$}` argument 0 is the value and argument 1 supplies the width.
            ASSERT_EQ((render<"{0:1$}">(v, uw)), c_format("%*lld", w, s));
            ASSERT_EQ((render<"{0:+1$}">(v, uw)), c_format("%+*lld", w, s));
            ASSERT_EQ((render<"{0:<1$}|">(v, uw)), c_format("%-*lld|", w, s));
            ASSERT_EQ((render<"{0:01$}">(v, uw)), c_format("%0*lld", w, s));
            ASSERT_EQ((render<"{0:+01$}">(v, uw)), c_format("%+0*lld", w, s));
        } else {
            // In the signed form that follows, the plus is put in front by hand and takes one
            // column, so printf gets w - 1: for 42 and w = 6 it writes 00042, and the result is
            // +00042.
            ASSERT_EQ((render<"{0:1$}">(v, uw)), c_format("%*llu", w, bits));
            // printf ignores '+' for unsigned conversions; the sign is always written here.
            ASSERT_EQ((render<"{0:+01$}">(v, uw)), "+" + c_format("%0*llu", w > 0 ? w - 1 : 0, bits));
            ASSERT_EQ((render<"{0:<1$}|">(v, uw)), c_format("%-*llu|", w, bits));
        }
        ASSERT_EQ((render<"{0:1$X}">(v, uw)), c_format("%*llX", w, bits));
        ASSERT_EQ((render<"{0:01$o}">(v, uw)), c_format("%0*llo", w, bits));
        if (bits != 0) {  // printf writes no prefix for zero
            ASSERT_EQ(render<"{:#x}">(v), c_format("%#llx", bits));
            ASSERT_EQ((render<"{0:#1$x}">(v, uw)), c_format("%#*llx", w, bits));
            // The prefix counts towards the width on both sides: 255 at width 6 gives 0x00ff.
            ASSERT_EQ((render<"{0:#01$x}">(v, uw)), c_format("%#0*llx", w, bits));
            // The b conversion came with C23, so the C library must support it.
            ASSERT_EQ((render<"{0:#01$b}">(v, uw)), c_format("%#0*llb", w, bits));
        }
    }
}

TEST(IntFmtDifferential, NarrowTypesAgainstPrintfAndToChars) {
    differential_narrow<i8>();
    differential_narrow<u8>();
    differential_narrow<i16>();
    differential_narrow<u16>();
    differential_narrow<i32>();
    differential_narrow<u32>();
    differential_narrow<i64>();
    differential_narrow<u64>();
    // long long can be a type distinct from i64 even at the same width, so it is tested
    // separately.
    differential_narrow<long long>();
    differential_narrow<unsigned long long>();
}

// The decimal digits of a 128-bit magnitude through native division and
// printf, independent of the library's 128-by-64 division.
std::string reference_u128(u128 n) {
    const u64 e19 = 10'000'000'000'000'000'000u;
    if (n < e19) return c_format("%llu", static_cast<unsigned long long>(n));
    // The quotient can reach about 3.4 * 10^19, more than a u64 holds, so it may have to be split
    // once more.
    const u128 q = n / e19;
    const unsigned long long r = static_cast<u64>(n % e19);
    // The fixed 19 digits keep the zeros inside the number: 10^19 + 1 splits into 1 and 1 and
    // prints as 1, eighteen zeros, 1.
    if (q < e19) return c_format("%llu%019llu", static_cast<unsigned long long>(q), r);
    return c_format("%llu%019llu%019llu", static_cast<unsigned long long>(q / e19),
                    static_cast<unsigned long long>(q % e19), r);
}

std::string reference_hex_u128(u128 n, bool upper) {
    const auto hi = static_cast<unsigned long long>(n >> 64), lo = static_cast<unsigned long long>(n);
    // A zero upper half is left out, since it would put a 0 in front of sixteen padded digits.
    if (hi == 0) return c_format(upper ? "%llX" : "%llx", lo);
    return c_format(upper ? "%llX%016llX" : "%llx%016llx", hi, lo);
}

// Octal and binary through 63- and 64-bit chunks.
std::string reference_octal_u128(u128 n) {
    // 63 bits are exactly 21 octal digits, so the chunks meet between digits; 64 is not a multiple
    // of 3.
    const u128 mask63 = (u128{1} << 63) - 1;
    const auto c0 = static_cast<unsigned long long>(n & mask63);
    const auto c1 = static_cast<unsigned long long>((n >> 63) & mask63);
    // The two bits left over give a digit from 0 to 3. All ones therefore print as a 3 and 42
    // sevens.
    const auto c2 = static_cast<unsigned long long>(n >> 126);
    if (c2 != 0) return c_format("%llo%021llo%021llo", c2, c1, c0);
    if (c1 != 0) return c_format("%llo%021llo", c1, c0);
    return c_format("%llo", c0);
}

std::string reference_binary_u128(u128 n) {
    const auto hi = static_cast<unsigned long long>(n >> 64), lo = static_cast<unsigned long long>(n);
    if (hi == 0) return c_format("%llb", lo);
    return c_format("%llb%064llb", hi, lo);
}

TEST(IntFmtDifferential, Wide128AgainstChunkedPrintf) {
    for (int i = 0; i < iterations(30000); ++i) {
        const u128 bits = random_bits();
        const i128 s = static_cast<i128>(bits);
        ASSERT_EQ(render<"{}">(bits), reference_u128(bits));
        // Subtracting in the unsigned type also works for the most negative value, whose magnitude
        // 2^127 has no positive i128.
        const std::string mag = reference_u128(s < 0 ? u128{0} - bits : bits);
        ASSERT_EQ(render<"{}">(s), (s < 0 ? "-" : "") + mag);
        ASSERT_EQ(render<"{:x}">(s), reference_hex_u128(bits, false));
        ASSERT_EQ(render<"{:X}">(bits), reference_hex_u128(bits, true));
        ASSERT_EQ(render<"{:o}">(s), reference_octal_u128(bits));
        ASSERT_EQ(render<"{:b}">(bits), reference_binary_u128(bits));
        const usize w = rng()() % 50;
        // The sign takes one column, and the comparison comes first because the unsigned
        // subtraction would wrap. For 42 and w = 6 there are 6 - 2 - 1 = 3 zeros: +00042.
        const std::string padded = (s < 0 ? "-" : "+") +
                                   std::string(w > mag.size() + 1 ? w - mag.size() - 1 : 0, '0') + mag;
        ASSERT_EQ((render<"{0:+01$}">(s, w)), padded);
    }
}

// The exponent form worked out on the decimal text: strip trailing zeros,
// then cut to p + 1 significant digits rounding half up on the first dropped
// digit (with the carry propagated through the text), or pad with zeros.
std::string reference_exp(const std::string& magnitude, bool negative, int precision, bool upper) {
    std::string digits = magnitude;
    // Has to be taken before the zeros are stripped: 1200 has four digits and so exponent 3,
    // though only 12 remains.
    const int exponent = static_cast<int>(digits.size()) - 1;
    int e = exponent;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // A negative precision stands for none given and keeps all the digits left after stripping.
    if (precision >= 0) {
        const usize keep = static_cast<usize>(precision) + 1;
        if (digits.size() > keep) {
            // For 1249 and precision 1, two digits are kept and the dropped 4 leaves 1.2. 1250 was
            // stripped to 125, and its dropped 5 gives 1.3.
            const bool round_up = digits[keep] >= '5';
            digits.resize(keep);
            if (round_up) {
                usize k = keep;
                while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
                // Only nines were kept, and all are now zeros. For 999 and precision 1, 99 becomes
                // 00, then 100 and 10 after the last digit goes, and the exponent rises from 2 to
                // 3: 1.0e3.
                if (k == 0) {
                    digits.insert(digits.begin(), '1');
                    digits.pop_back();
                    ++e;
                } else {
                    // The carry stops at the first digit that is not a nine: 1296 with precision 2
                    // turns 129 into 130, giving 1.30e3.
                    ++digits[k - 1];
                }
            }
        } else {
            // Too few digits: 5 with precision 3 becomes 5000 and prints as 5.000e0.
            digits.append(keep - digits.size(), '0');
        }
    }
    std::string out = negative ? "-" : "";
    out += digits[0];
    // A single digit gets no point, so 1000 gives 1e3.
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += upper ? 'E' : 'e';
    out += std::to_string(e);
    return out;
}

template <class T>
void differential_exp() {
    for (int i = 0; i < iterations(3000); ++i) {
        const T v = random_value<T>();
        bool negative = false;
        if constexpr (quon::num::is_signed<T>) negative = v < 0;
        // The cast extends the sign to 128 bits, so the subtraction below gives the magnitude for
        // any width: i8{-128} becomes 2^128 - 128, and zero minus that is 128.
        const u128 bits = static_cast<u128>(v);
        const std::string mag = reference_u128(negative ? u128{0} - bits : bits);
        ASSERT_EQ(render<"{:e}">(v), reference_exp(mag, negative, -1, false));
        ASSERT_EQ(render<"{:E}">(v), reference_exp(mag, negative, -1, true));
        // Precisions run up to 41, beyond the 38 decimals of the longest 128-bit value, so padding
        // is reached for the widest types too.
        const usize p = rng()() % 42;
        ASSERT_EQ((render<"{0:.1$e}">(v, p)), reference_exp(mag, negative, static_cast<int>(p), false))
            << mag << " p=" << p;
    }
}

TEST(IntFmtDifferential, ExponentFormsAgainstTextRounding) {
    differential_exp<i8>();
    differential_exp<u8>();
    differential_exp<i16>();
    differential_exp<u32>();
    differential_exp<i64>();
    differential_exp<u64>();
    differential_exp<i128>();
    differential_exp<u128>();
}

}  // namespace
}  // namespace quon::fmt
