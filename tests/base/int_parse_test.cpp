// Integer parsing and the small conversion errors: edge cases, exact texts
// and Debug forms, and a differential test of `from_str_radix` against
// std::from_chars, strtoll/strtoull and a plain magnitude-limit parser on
// generated inputs of every width and radix.
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/array/try_from_slice.hpp"
#include "base/chars/convert.hpp"
#include "base/fmt/fmt.hpp"
#include "base/num/error.hpp"
#include "base/num/fp_category.hpp"
#include "base/num/from_str_radix.hpp"
#include "base/num/nonzero.hpp"
#include "base/num/try_from.hpp"
#include "support/panic_capture.hpp"
#include "support/string_sink.hpp"
#include "support/long_tests.hpp"

namespace quon::num {
namespace {

using test::render;

// All 128 bits set. Shifted right by one it becomes 2^127 - 1, the largest i128, so the same
// constant supplies both sides of that boundary in the TryFrom test.
constexpr u128 U128_MAX = ~u128{0};

// A parse result travels in two registers; the formatting result in one.
static_assert(sizeof(Result<u64, ParseIntError>) == 16);
static_assert(sizeof(fmt::Result) == 2);

// "Ok(v)" or "Err(Kind)": one comparable text for every outcome.
std::string text_of(u128 magnitude, bool negative) {
    // Digits come out lowest first, so each one is inserted at the front. The do-while runs once
    // even for a magnitude of 0, which gives "0" and not an empty string. The caller passes the
    // sign separately because the magnitude is unsigned.
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    return (negative ? "-" : "") + digits;
}
template <class T>
std::string value_text(T v) {
    if constexpr (is_signed<T>) {
        // The value is widened to i128 and then negated as u128, where wrap-around is defined. For
        // i8 -128 the cast gives 2^128 - 128, and 0 minus that wraps to 128. The smallest i128
        // works the same way, although its magnitude has no signed 128-bit form.
        if (v < 0) return text_of(u128{0} - static_cast<u128>(static_cast<i128>(v)), true);
    }
    return text_of(static_cast<u128>(v), false);
}
// Goes through the library's own Debug form of the kind, so every expected "Err(...)" text relies
// on the variant names that the NumErrors test pins down.
std::string err_text(IntErrorKind kind) { return "Err(" + render<"{:?}">(kind) + ")"; }
template <class T>
std::string outcome(const Result<T, ParseIntError>& r) {
    // Value and error are each read only after the matching state is known. Since the result is
    // plain text, parsers with different return types can be compared with a single string
    // equality.
    if (r.is_ok()) return "Ok(" + value_text(r.value()) + ")";
    return err_text(r.error().kind());
}

TEST(FromStrRadix, EdgeCases) {
    // `got` is a finished string, so every parse has already run by the time the array is built.
    // `line` records the row, because the shared EXPECT_EQ in the loop would otherwise report its
    // own position for each failure.
    struct Case {
        std::string got;
        const char* want;
        int line;
    };
// `__LINE__` expands where the macro is used, so each row stores its own line number. A helper
// function could not do that.
#define CASE(T, text, radix, want) Case{outcome(from_str_radix<T>(text, radix)), want, __LINE__}
    // Errors are expected in reading order. For u8 "256a" the 6 takes 25 to 256, past 255, so the
    // overflow is reported before the 'a' is reached, while "a256" fails on its first character. A
    // minus counts as a sign only for signed types, so u8 "-0" is an invalid digit and not zero.
    // Leading zeros never count towards overflow, however many there are.
    const Case cases[] = {
        CASE(u8, "", 10, "Err(Empty)"),
        CASE(i32, "", 16, "Err(Empty)"),
        CASE(u8, "+", 10, "Err(InvalidDigit)"),
        CASE(u8, "-", 10, "Err(InvalidDigit)"),
        CASE(i8, "-", 10, "Err(InvalidDigit)"),
        CASE(i64, "+", 2, "Err(InvalidDigit)"),
        CASE(u8, "255", 10, "Ok(255)"),
        CASE(u8, "256", 10, "Err(PosOverflow)"),
        CASE(u8, "-1", 10, "Err(InvalidDigit)"),
        CASE(u8, "-0", 10, "Err(InvalidDigit)"),
        CASE(u8, "+255", 10, "Ok(255)"),
        CASE(i8, "-128", 10, "Ok(-128)"),
        CASE(i8, "128", 10, "Err(PosOverflow)"),
        CASE(i8, "-129", 10, "Err(NegOverflow)"),
        CASE(i8, "+127", 10, "Ok(127)"),
        CASE(u8, "256a", 10, "Err(PosOverflow)"),
        CASE(u8, "a256", 10, "Err(InvalidDigit)"),
        CASE(u8, "a99999999999999999999", 10, "Err(InvalidDigit)"),
        CASE(i8, "-1290", 10, "Err(NegOverflow)"),
        CASE(u32, "DeadBeef", 16, "Ok(3735928559)"),
        CASE(u32, "deadbeef", 16, "Ok(3735928559)"),
        CASE(u32, "1a", 10, "Err(InvalidDigit)"),
        CASE(u32, "z", 36, "Ok(35)"),
        CASE(u32, "Z", 36, "Ok(35)"),
        CASE(u32, "z", 35, "Err(InvalidDigit)"),
        CASE(u32, "2", 2, "Err(InvalidDigit)"),
        CASE(u32, "00000000000000000000000000000000000042", 10, "Ok(42)"),
        CASE(i32, "-0000000000000000000000000000000002147483648", 10, "Ok(-2147483648)"),
        CASE(i32, "+-1", 10, "Err(InvalidDigit)"),
        CASE(i32, "-+1", 10, "Err(InvalidDigit)"),
        CASE(i32, "--1", 10, "Err(InvalidDigit)"),
        CASE(i32, " 1", 10, "Err(InvalidDigit)"),
        CASE(i32, "1 ", 10, "Err(InvalidDigit)"),
        CASE(i32, "1_000", 10, "Err(InvalidDigit)"),
        CASE(i32, "0x10", 16, "Err(InvalidDigit)"),
        CASE(u32, "１", 10, "Err(InvalidDigit)"),  // a full-width digit: multi-byte
        CASE(u64, "18446744073709551615", 10, "Ok(18446744073709551615)"),
        CASE(u64, "18446744073709551616", 10, "Err(PosOverflow)"),
        CASE(u64, "12345678x0123456789", 10, "Err(InvalidDigit)"),  // inside an 8-digit block
        CASE(u64, "1234567890123456789/", 10, "Err(InvalidDigit)"),
        CASE(i64, "-9223372036854775808", 10, "Ok(-9223372036854775808)"),
        CASE(i64, "9223372036854775808", 10, "Err(PosOverflow)"),
        CASE(i64, "-9223372036854775809", 10, "Err(NegOverflow)"),
        CASE(u128, "340282366920938463463374607431768211455", 10, "Ok(340282366920938463463374607431768211455)"),
        CASE(u128, "340282366920938463463374607431768211456", 10, "Err(PosOverflow)"),
        CASE(i128, "-170141183460469231731687303715884105728", 10, "Ok(-170141183460469231731687303715884105728)"),
        CASE(i128, "-170141183460469231731687303715884105729", 10, "Err(NegOverflow)"),
        CASE(i128, "170141183460469231731687303715884105728", 10, "Err(PosOverflow)"),
        CASE(u128, "ffffffffffffffffffffffffffffffff", 16, "Ok(340282366920938463463374607431768211455)"),
        CASE(u128, "100000000000000000000000000000000", 16, "Err(PosOverflow)"),
        CASE(i16, "-8000", 16, "Ok(-32768)"),
        CASE(i16, "8000", 16, "Err(PosOverflow)"),
        CASE(u16, "1111111111111111", 2, "Ok(65535)"),
        CASE(u16, "11111111111111111", 2, "Err(PosOverflow)"),
    };
#undef CASE
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << "case at line " << c.line;
    // `from_str` takes no radix and reads decimal. The pointer-sized types are covered here and do
    // not appear in the table.
    EXPECT_EQ(outcome(from_str<isize>("-42")), "Ok(-42)");
    EXPECT_EQ(outcome(from_str<usize>("")), "Err(Empty)");
}

TEST(FromStrRadix, RadixOutOfRangePanics) {
    // 1 and 37 are the nearest values outside the accepted range. The text "1" is a valid digit
    // string, so the radix alone causes the panic.
    EXPECT_PANIC((void)from_str_radix<u8>("1", 1), "from_str_radix_int: must lie in the range `[2, 36]` - found 1");
    EXPECT_PANIC((void)from_str_radix<i64>("1", 37), "from_str_radix_int: must lie in the range `[2, 36]` - found 37");
    // The radix is checked before the text.
    EXPECT_PANIC((void)from_str_radix<u128>("", 0), "from_str_radix_int: must lie in the range `[2, 36]` - found 0");
}

TEST(NumErrors, TextsAndDebugForms) {
    const ParseIntError empty(IntErrorKind::Empty), invalid(IntErrorKind::InvalidDigit),
        pos(IntErrorKind::PosOverflow), neg(IntErrorKind::NegOverflow), zero(IntErrorKind::Zero);
    EXPECT_EQ((render<"{}|{}|{}|{}|{}">(empty, invalid, pos, neg, zero)),
              "cannot parse integer from empty string|invalid digit found in string|"
              "number too large to fit in target type|number too small to fit in target type|"
              "number would be zero for non-zero type");
    EXPECT_TRUE(description(pos) == str("number too large to fit in target type"));
    // The message has 29 characters, so a width of 40 puts 11 spaces before it. This shows that
    // Display honours width instead of writing the text straight through.
    EXPECT_EQ((render<"[{:>40}]">(invalid)), "[           invalid digit found in string]");
    // Precision cuts the text: the first 7 characters of the message are "invalid".
    EXPECT_EQ((render<"[{:.7}]">(invalid)), "[invalid]");
    EXPECT_EQ((render<"{:?}">(neg)), "ParseIntError { kind: NegOverflow }");
    // The alternate form puts each field on its own indented line with a trailing comma, so both
    // newlines and the four spaces are part of the expected text.
    EXPECT_EQ((render<"{:#?}">(empty)), "ParseIntError {\n    kind: Empty,\n}");
    EXPECT_EQ((render<"{:?} {:?} {:?}">(IntErrorKind::InvalidDigit, IntErrorKind::PosOverflow, IntErrorKind::Zero)),
              "InvalidDigit PosOverflow Zero");

    const TryFromIntError narrowing;
    // The error carries no data, yet its Debug form shows a unit `()` inside. The pretty form
    // therefore breaks over three lines.
    EXPECT_EQ((render<"{}|{:?}|{:#?}">(narrowing, narrowing, narrowing)),
              "out of range integral type conversion attempted|TryFromIntError(())|TryFromIntError(\n    (),\n)");
    EXPECT_TRUE(description(narrowing) == str("out of range integral type conversion attempted"));

    const chars::CharTryFromError bad_char;
    EXPECT_EQ((render<"{}|{:?}">(bad_char, bad_char)), "converted integer out of range for `char`|CharTryFromError(())");
    const chars::ParseCharError none(chars::CharErrorKind::EmptyString), many(chars::CharErrorKind::TooManyChars);
    EXPECT_EQ((render<"{}|{}|{:?}|{:?}">(none, many, none, many)),
              "cannot parse char from empty string|too many characters in string|"
              "ParseCharError { kind: EmptyString }|ParseCharError { kind: TooManyChars }");
    // Precision applies before width: the message is first cut to "too", and those 3 characters
    // are then centred in 7, leaving 2 spaces on each side.
    EXPECT_EQ((render<"[{:^7.3}]">(many)), "[  too  ]");

    const array::TryFromSliceError slice;
    // The message has 32 characters, so width 34 adds exactly 2 spaces.
    EXPECT_EQ((render<"{}|{:?}|{:>34}">(slice, slice, slice)),
              "could not convert slice to array|TryFromSliceError(())|  could not convert slice to array");
    EXPECT_TRUE(description(slice) == str("could not convert slice to array"));

    // Variant names, never padded.
    EXPECT_EQ((render<"[{:>10?}][{:?}][{:?}][{:?}][{:?}]">(FpCategory::Nan, FpCategory::Infinite, FpCategory::Zero,
                                                           FpCategory::Subnormal, FpCategory::Normal)),
              "[Nan][Infinite][Zero][Subnormal][Normal]");
}

TEST(NonZero, ParseAndFormat) {
    // `map` unwraps the non-zero type to its plain integer, because `outcome` formats integers. An
    // error passes through `map` unchanged, so the kind seen is the one the parser gave.
    EXPECT_EQ(outcome(from_str<NonZeroU8>("0").map([](NonZeroU8 n) { return n.get(); })), "Err(Zero)");
    EXPECT_EQ(outcome(from_str<NonZeroU8>("+0").map([](NonZeroU8 n) { return n.get(); })), "Err(Zero)");
    EXPECT_EQ(outcome(from_str<NonZeroU8>("-0").map([](NonZeroU8 n) { return n.get(); })), "Err(InvalidDigit)");
    // The counterpart of the u8 line above: for a signed type the minus is accepted, the text
    // parses to 0, and the non-zero check then rejects it. Zero is thus reported only once the
    // text has parsed as an integer.
    EXPECT_EQ(outcome(from_str<NonZeroI8>("-0").map([](NonZeroI8 n) { return n.get(); })), "Err(Zero)");
    EXPECT_EQ(outcome(from_str<NonZeroI32>("000").map([](NonZeroI32 n) { return n.get(); })), "Err(Zero)");
    EXPECT_EQ(outcome(from_str<NonZeroU8>("256").map([](NonZeroU8 n) { return n.get(); })), "Err(PosOverflow)");
    EXPECT_EQ(outcome(from_str<NonZeroU8>("").map([](NonZeroU8 n) { return n.get(); })), "Err(Empty)");
    EXPECT_EQ(outcome(from_str<NonZeroI128>("-1").map([](NonZeroI128 n) { return n.get(); })), "Ok(-1)");
    EXPECT_EQ(outcome(from_str<NonZeroUsize>("7").map([](NonZeroUsize n) { return n.get(); })), "Ok(7)");
    const Result<NonZeroU8, ParseIntError> zero = from_str<NonZeroU8>("0");
    // A fatal check, because the next line reads the error and that is meaningful only for a
    // failed result.
    ASSERT_TRUE(zero.is_err());
    EXPECT_EQ(render<"{}">(zero.error()), "number would be zero for non-zero type");

    EXPECT_TRUE(NonZeroU32::create(0).is_none());
    const NonZeroI16 n = NonZeroI16::create(-300).unwrap();
    EXPECT_EQ(n.get(), -300);
    // Hex shows the 16-bit two's complement pattern and no minus sign: 65536 - 300 = 65236, which
    // is fed4. Width 6 pads the four characters of "-300" with two spaces.
    EXPECT_EQ((render<"{}|{:?}|{:x}|{:>6}">(n, n, n, n)), "-300|-300|fed4|  -300");
    // `new_unchecked` leaves it to the caller to pass a non-zero value; 1 and 2 meet that.
    EXPECT_LT(NonZeroU8::new_unchecked(1), NonZeroU8::new_unchecked(2));
}

TEST(TryFrom, NarrowingAndSignChanges) {
    // The error collapses to a bare "Err" because TryFromIntError has no kind to tell apart. The
    // generic parameter lets one lambda serve every target type.
    auto text = [](auto r) { return r.is_ok() ? "Ok(" + value_text(r.value()) + ")" : std::string("Err"); };
    EXPECT_EQ(text(try_from<u8>(255)), "Ok(255)");
    EXPECT_EQ(text(try_from<u8>(256)), "Err");
    EXPECT_EQ(text(try_from<u8>(-1)), "Err");
    EXPECT_EQ(text(try_from<i8>(-128)), "Ok(-128)");
    EXPECT_EQ(text(try_from<i8>(-129)), "Err");
    // The source is unsigned here, so 128 must be refused by its value. Its bit pattern would fit
    // in 8 bits and read as -128.
    EXPECT_EQ(text(try_from<i8>(u8{128})), "Err");
    // Source and target differ in sign as well as width: a negative value must fail and not wrap
    // to a large unsigned one.
    EXPECT_EQ(text(try_from<u32>(i64{-1})), "Err");
    EXPECT_EQ(text(try_from<u64>(i64{9223372036854775807})), "Ok(9223372036854775807)");
    EXPECT_EQ(text(try_from<i64>(~u64{0})), "Err");
    EXPECT_EQ(text(try_from<u128>(i128{-1})), "Err");
    EXPECT_EQ(text(try_from<i128>(U128_MAX)), "Err");
    // 2^128 - 1 shifted right by one is 2^127 - 1, the largest i128, so this is the last value
    // that converts.
    EXPECT_EQ(text(try_from<i128>(U128_MAX >> 1)), "Ok(170141183460469231731687303715884105727)");
    EXPECT_EQ(text(try_from<i16>(static_cast<i128>(-32768))), "Ok(-32768)");
    EXPECT_EQ(text(try_from<u16>(static_cast<i128>(65536))), "Err");
    const Result<u8, TryFromIntError> failed = try_from<u8>(1000);
    ASSERT_TRUE(failed.is_err());
    EXPECT_EQ(render<"{}">(failed.error()), "out of range integral type conversion attempted");
}

TEST(TryFromSlice, LengthsMustAgree) {
    const u8 bytes[] = {1, 2, 3, 4};
    const Slice<const u8> s(bytes);
    const Result<const u8 (*)[4], array::TryFromSliceError> four = array::try_from_slice<4>(s);
    ASSERT_TRUE(four.is_ok());
    // The result holds a pointer to an array of 4, so it is dereferenced first and indexed second.
    EXPECT_EQ((*four.value())[3], 4);
    // A shorter array is refused too: the length has to be equal, and a prefix of the slice is not
    // enough.
    EXPECT_TRUE(array::try_from_slice<3>(s).is_err());
    EXPECT_TRUE(array::try_from_slice<5>(s).is_err());
}

TEST(CharConvert, ScalarValuesDigitsAndText) {
    // The accepted values sit on the edges: 0xD7FF and 0xE000 enclose the surrogate range, 0xFFFF
    // and 0x10000 meet where UTF-16 starts to need pairs, and 0x10FFFF is the last code point.
    for (const u32 ok : {0u, 0x41u, 0xD7FFu, 0xE000u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
        EXPECT_TRUE(chars::from_u32(ok).is_some()) << ok;
        EXPECT_TRUE(chars::try_from_u32(ok).is_ok()) << ok;
        EXPECT_EQ(chars::to_u32(chars::from_u32(ok).value()), ok);
    }
    // Both ends of the high and low surrogate halves, then the first value past the last code
    // point and the largest u32.
    for (const u32 bad : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        EXPECT_TRUE(chars::from_u32(bad).is_none()) << bad;
        // Fatal, so that the error is not read from a successful result on the next line.
        ASSERT_TRUE(chars::try_from_u32(bad).is_err()) << bad;
        EXPECT_EQ(render<"{}">(chars::try_from_u32(bad).error()), "converted integer out of range for `char`");
    }
    // A byte maps to the code point of the same number, so 0xE9 is U+00E9. It is not treated as
    // part of a UTF-8 sequence.
    EXPECT_EQ(chars::from_u8(0xE9), U'é');
    EXPECT_EQ(chars::from_u8(0), U'\0');

    struct DigitCase {
        char32_t c;
        u32 radix;
        int value;  // -1: not a digit
    };
    // The punctuation rows are the ASCII neighbours of the digit and letter ranges: '/' and ':'
    // around 0-9, '@' and '[' around A-Z, '`' and '{' around a-z. With radix 36 an off-by-one in a
    // range check would accept one of them. The last row shows that radix 0 has no digits and does
    // not panic.
    const DigitCase digits[] = {{U'0', 10, 0}, {U'9', 10, 9}, {U'a', 10, -1}, {U'a', 11, 10},  {U'A', 16, 10},
                                {U'f', 16, 15}, {U'g', 16, -1}, {U'z', 36, 35}, {U'Z', 36, 35}, {U'1', 2, 1},
                                {U'2', 2, -1},  {U'/', 36, -1}, {U':', 36, -1}, {U'@', 36, -1}, {U'[', 36, -1},
                                {U'`', 36, -1}, {U'{', 36, -1}, {U'é', 36, -1}, {U'０', 10, -1}, {U'0', 0, -1}};
    for (const DigitCase& d : digits) {
        const Option<u32> got = chars::to_digit(d.c, d.radix);
        EXPECT_EQ(got.is_some() ? static_cast<int>(got.value()) : -1, d.value) << static_cast<u32>(d.c) << " " << d.radix;
        // `is_digit` has to agree with `to_digit` on each row, including those where the answer is
        // no.
        EXPECT_EQ(chars::is_digit(d.c, d.radix), d.value >= 0);
    }
    EXPECT_EQ(chars::from_digit(0, 10).unwrap(), U'0');
    EXPECT_EQ(chars::from_digit(11, 16).unwrap(), U'b');
    EXPECT_EQ(chars::from_digit(35, 36).unwrap(), U'z');
    EXPECT_TRUE(chars::from_digit(10, 10).is_none());
    // No digit is below a radix of 0, so even 0 yields none. Only a radix above 36 panics, as
    // checked below.
    EXPECT_TRUE(chars::from_digit(0, 0).is_none());
    // Each digit of each radix from 2 to 36 must survive the trip to a character and back.
    for (u32 radix = 2; radix <= 36; ++radix)
        for (u32 n = 0; n < radix; ++n) EXPECT_EQ(chars::to_digit(chars::from_digit(n, radix).unwrap(), radix).unwrap(), n);
    EXPECT_PANIC((void)chars::from_digit(1, 37), "from_digit: radix is too high (maximum 36)");
    EXPECT_PANIC((void)chars::to_digit(U'1', 37), "to_digit: radix is too high (maximum 36)");

    // These four inputs take one, two, three and four bytes in UTF-8, so every encoded length is
    // decoded once.
    EXPECT_EQ(chars::from_str("x").unwrap(), U'x');
    EXPECT_EQ(chars::from_str("é").unwrap(), U'é');
    EXPECT_EQ(chars::from_str("€").unwrap(), U'€');
    EXPECT_EQ(chars::from_str("😀").unwrap(), U'😀');
    ASSERT_TRUE(chars::from_str("").is_err());
    EXPECT_EQ(chars::from_str("").error().kind(), chars::CharErrorKind::EmptyString);
    EXPECT_EQ(chars::from_str("ab").error().kind(), chars::CharErrorKind::TooManyChars);
    // The first character is two bytes long, so the extra character has to be found after the
    // whole sequence and not at byte 1.
    EXPECT_EQ(chars::from_str("é!").error().kind(), chars::CharErrorKind::TooManyChars);
}

// ---- Differential test.

bool long_tests() { return test::long_tests(); }

// A digit's position is its value. `plus_one` searches this string, so digit text given to it must
// be lower case.
constexpr char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// The digit text of a magnitude in the given radix, built lowest digit first; 0 gives "0". For
// example, 255 in radix 16 gives "ff".
std::string to_radix(u128 magnitude, int radix) {
    std::string out;
    do {
        out.insert(out.begin(), DIGITS[static_cast<int>(magnitude % static_cast<u128>(radix))]);
        magnitude /= static_cast<u128>(radix);
    } while (magnitude != 0);
    return out;
}
// The digit text plus one, in the same radix.
std::string plus_one(std::string digits, int radix) {
    // Adds one on the text itself, so one past the largest u128 can be written although no integer
    // type here holds it. A digit below the top is raised and the loop ends; a top digit becomes
    // '0' and carries left, so "199" gives "200". If the carry leaves the front, a '1' is put
    // before the zeros: "99" gives "100". `i-- > 0` tests before decrementing, so the unsigned
    // index stops correctly at 0.
    for (usize i = digits.size(); i-- > 0;) {
        const int d = static_cast<int>(std::string_view(DIGITS).find(digits[i]));
        if (d + 1 < radix) {
            digits[i] = DIGITS[d + 1];
            return digits;
        }
        digits[i] = '0';
    }
    return "1" + digits;
}

// The expected outcome by a plain magnitude-limit parser: the magnitude is
// accumulated unsigned and compared against the limit before each step.
template <class T>
std::string reference_limit(std::string_view text, int radix) {
    if (text.empty()) return err_text(IntErrorKind::Empty);
    // A lone sign is caught here because removing it below would leave an empty text, which the
    // digit loop would accept as 0.
    if (text == "+" || text == "-") return err_text(IntErrorKind::InvalidDigit);
    bool negative = false;
    if (text[0] == '+') {
        text.remove_prefix(1);
    } else if (text[0] == '-' && is_signed<T>) {
        negative = true;
        text.remove_prefix(1);
    }
    // The negative side reaches one further: for i8 the limit is 128 after a minus and 127
    // otherwise. The subtraction is done in u128 so that the smallest i128 has a magnitude too.
    const u128 limit = negative ? u128{0} - static_cast<u128>(static_cast<i128>(MIN<T>)) : static_cast<u128>(MAX<T>);
    u128 magnitude = 0;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // 99 lies above every radix, so a byte that matches none of the ranges fails the test
        // below.
        int d = 99;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
        if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
        if (d >= radix) return err_text(IntErrorKind::InvalidDigit);
        // This is magnitude * radix + d > limit, rearranged so that nothing overflows u128. For i8
        // "128" the magnitude is 12 when d is 8: (127 - 8) / 10 is 11, and 12 > 11 reports the
        // overflow. For "127", (127 - 7) / 10 is 12 and the digit is accepted.
        if (magnitude > (limit - static_cast<u128>(d)) / static_cast<u128>(radix) || static_cast<u128>(d) > limit)
            return err_text(negative ? IntErrorKind::NegOverflow : IntErrorKind::PosOverflow);
        magnitude = magnitude * static_cast<u128>(radix) + static_cast<u128>(d);
    }
    // The minus is dropped for zero, so "-0" gives "Ok(0)", as `value_text` prints it.
    return "Ok(" + text_of(magnitude, negative && magnitude != 0) + ")";
}

// std::from_chars takes no '+' and no '-' for unsigned types; the rest of
// the syntax is the same.
template <class T>
std::string reference_from_chars(std::string_view text, int radix) {
    if (text.empty()) return err_text(IntErrorKind::Empty);
    if (text == "+" || text == "-") return err_text(IntErrorKind::InvalidDigit);
    const bool negative = is_signed<T> && text[0] == '-';
    if (text[0] == '+') {
        text.remove_prefix(1);
        // With the plus removed, `from_chars` would read "+-1" as -1 for a signed type, so a
        // second sign is refused here. `text[0]` exists because a lone "+" has already returned.
        if (text[0] == '-') return err_text(IntErrorKind::InvalidDigit);
    }
    T value{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, radix);
    if (ec == std::errc::invalid_argument) return err_text(IntErrorKind::InvalidDigit);
    // Tested before the end pointer: for u8 "256a" `from_chars` reports the range error with text
    // still left over, and the parser under test also reports the overflow first.
    if (ec == std::errc::result_out_of_range)
        return err_text(negative ? IntErrorKind::NegOverflow : IntErrorKind::PosOverflow);
    // `from_chars` stops quietly at the first character it cannot use, so an unread rest means an
    // invalid digit.
    if (ptr != text.data() + text.size()) return err_text(IntErrorKind::InvalidDigit);
    return "Ok(" + value_text(value) + ")";
}

// strtoll/strtoull also skip leading white space, a "0x" prefix in radix 16
// and negate unsigned values: none where those apply.
template <class T>
std::optional<std::string> reference_strtol(const std::string& text, int radix) {
    if (text.empty()) return err_text(IntErrorKind::Empty);
    if (text == "+" || text == "-") return err_text(IntErrorKind::InvalidDigit);
    // Index of the first character after an optional sign; the prefix test has to look there,
    // since "-0x1f" is also read as hexadecimal.
    const usize s = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (radix == 16 && text.size() >= s + 2 && text[s] == '0' && (text[s + 1] == 'x' || text[s + 1] == 'X'))
        return std::nullopt;
    if (!is_signed<T> && text[0] == '-') return std::nullopt;
    if (text[0] == ' ' || (text[0] >= '\t' && text[0] <= '\r')) return std::nullopt;
    const bool negative = text[0] == '-';
    char* end = nullptr;
    // The C functions set `errno` on a range error but do not clear it on success, so a value left
    // by an earlier call would look like an overflow.
    errno = 0;
    long long sv = 0;
    unsigned long long uv = 0;
    if constexpr (is_signed<T>)
        sv = std::strtoll(text.c_str(), &end, radix);
    else
        uv = std::strtoull(text.c_str(), &end, radix);
    const bool range_error = errno == ERANGE;
    // An end pointer still at the start means that no digits were converted, as for "+-1".
    if (end == text.c_str()) return err_text(IntErrorKind::InvalidDigit);
    const IntErrorKind overflow = negative ? IntErrorKind::NegOverflow : IntErrorKind::PosOverflow;
    if (range_error) return err_text(overflow);
    // The C functions detect only overflow of 64 bits, so narrower types are checked by
    // comparison: "300" fits a long long but is past the i8 maximum of 127. This comes before the
    // test for leftover text, so that "300a" counts as an overflow.
    if constexpr (is_signed<T>) {
        if (sv > static_cast<long long>(MAX<T>) || sv < static_cast<long long>(MIN<T>)) return err_text(overflow);
    } else {
        if (uv > static_cast<unsigned long long>(MAX<T>)) return err_text(overflow);
    }
    // Also catches an embedded '\0': the C functions stop there, while `size()` counts the bytes
    // after it.
    if (end != text.c_str() + text.size()) return err_text(IntErrorKind::InvalidDigit);
    return "Ok(" + (is_signed<T> ? value_text(static_cast<T>(sv)) : value_text(static_cast<T>(uv))) + ")";
}

// One generator with a fixed seed serves the whole program, so a run can be repeated. The sequence
// is shared, so adding a draw or running a test alone changes the inputs that follow.
std::mt19937_64& rng() {
    static std::mt19937_64 g(7);
    return g;
}
// `n` must not be 0. The result lies in 0 to n - 1.
usize below(usize n) { return static_cast<usize>(rng()() % n); }

std::string random_digits(int radix, usize len) {
    std::string out;
    for (usize i = 0; i < len; ++i) {
        char c = DIGITS[below(static_cast<usize>(radix))];
        // Letters become upper case about half the time, so both cases are mixed within one text.
        // The second draw is made only for a letter.
        if (c >= 'a' && (rng()() & 1)) c = static_cast<char>(c - 'a' + 'A');
        out += c;
    }
    return out;
}

// Inputs for one type and radix: random digit strings of every length up to
// past the type's widest, the boundaries on both sides with and without signs
// and leading zeros, and copies with one byte spoiled.
template <class T>
std::vector<std::string> inputs(int radix, int count) {
    // Fixed texts go to every type and radix, with no expected result attached: "0x1f" is invalid
    // in radix 16 but a plain number in radix 36, and the reference parsers decide which.
    std::vector<std::string> out = {"", "+", "-", "+-1", "-+1", "++1", "--1", "-0", "+0", "0", " 1", "1 ", "0x1f",
                                    "é", "1é", "\xEF\xBC\x91"};
    const std::string max = to_radix(static_cast<u128>(MAX<T>), radix);
    const usize widest = max.size();
    const std::string min_magnitude =
        is_signed<T> ? to_radix(u128{0} - static_cast<u128>(static_cast<i128>(MIN<T>)), radix) : "0";
    // For i8 in radix 10 these are 127, 128 and 129. With a minus they become -127, -128 and -129,
    // which puts the last accepted negative value between its neighbours.
    for (const std::string& m : {max, plus_one(max, radix), plus_one(plus_one(max, radix), radix)}) {
        out.push_back(m);
        out.push_back("+" + m);
        out.push_back("000" + m);
        out.push_back("-" + m);
    }
    // The smallest value and the one below it. For unsigned types the magnitude is "0", so these
    // turn into "-0" and "-1", which must be refused because of the sign.
    for (const std::string& m : {min_magnitude, plus_one(min_magnitude, radix)}) {
        out.push_back("-" + m);
        out.push_back("-0000" + m);
    }
    if (max.size() > 1) out.push_back(max.substr(0, max.size() - 1));  // MAX / radix
    constexpr char spoilers[] = {' ', '_', '.', '-', '+', '/', ':', '@', '[', '`', '{', '\0', '\x7F', '\xC3', '\xFF'};
    for (int i = 0; i < count; ++i) {
        // Lengths run from 1 to three digits past the widest value, so both fitting and
        // overflowing texts are common.
        const usize len = 1 + below(widest + 3);
        std::string s = random_digits(radix, len);
        if (below(8) == 0) s = std::string(below(30), '0') + s;
        const usize sign = below(3);
        if (sign == 1) s = "+" + s;
        if (sign == 2) s = "-" + s;
        if (below(4) == 0) {
            char bad = spoilers[below(sizeof spoilers)];
            // The guard keeps the index on a real digit, since position 36 holds the string's
            // terminator. In radix 10 this picks 'a', the closest miss.
            if (radix < 36 && below(3) == 0) bad = DIGITS[radix];  // the first digit past the radix
            // The position may equal the length. Nothing can be overwritten there, so that case
            // falls through to the insertion, which then appends.
            const usize at = below(s.size() + 1);
            if (below(2) == 0 && at < s.size())
                s[at] = bad;
            else
                s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), bad);
        }
        out.push_back(s);
    }
    return out;
}

template <class T>
void differential(int count) {
    for (int radix = 2; radix <= 36; ++radix) {
        for (const std::string& s : inputs<T>(radix, count)) {
            // Pointer and length are passed together so that an embedded '\0' stays part of the
            // text.
            const str text = str::from_utf8_unchecked(s.data(), s.size());
            const std::string got = outcome(from_str_radix<T>(text, static_cast<u32>(radix)));
            // In GoogleTest a failed ASSERT returns from the current function only, so the other
            // types still run after one type has failed.
            ASSERT_EQ(got, reference_limit<T>(s, radix)) << "text \"" << s << "\" radix " << radix;
            // The standard parsers are compared for widths up to 64 bits; the 128-bit types rely
            // on the limit parser alone.
            if constexpr (sizeof(T) <= 8) {
                ASSERT_EQ(got, reference_from_chars<T>(s, radix)) << "text \"" << s << "\" radix " << radix;
                const std::optional<std::string> c = reference_strtol<T>(s, radix);
                if (c) {
                    ASSERT_EQ(got, *c) << "text \"" << s << "\" radix " << radix;
                }
            }
            if (radix == 10) {
                ASSERT_EQ(outcome(from_str<T>(text)), got) << "text \"" << s << "\"";
            }
        }
    }
}

TEST(FromStrRadixDifferential, EveryWidthAndRadix) {
    // The count is per radix and type: 400 random texts over 35 radixes make 14,000 for each type,
    // besides the fixed and boundary ones.
    const int count = long_tests() ? 20000 : 400;
    differential<i8>(count);
    differential<u8>(count);
    differential<i16>(count);
    differential<u16>(count);
    differential<i32>(count);
    differential<u32>(count);
    differential<i64>(count);
    differential<u64>(count);
    // These can be distinct types from i64 and u64 even at the same width, so their template
    // instances are tested separately.
    differential<long long>(count);
    differential<unsigned long long>(count);
    differential<i128>(count);
    differential<u128>(count);
}

// Radix 10 at every length of the eight-digit blocks, against from_chars.
TEST(FromStrRadixDifferential, DecimalRoundTrip) {
    const int count = long_tests() ? 5'000'000 : 100'000;
    for (int i = 0; i < count; ++i) {
        // A random shift of 0 to 63 spreads the values over all bit lengths, which varies the
        // number of digits. Without it nearly every text would have 19 or 20.
        const u64 bits = rng()() >> below(64);
        // Shifting the signed value keeps its sign, so short negative numbers occur as well.
        const i64 s = static_cast<i64>(rng()()) >> below(64);
        const std::string u = std::to_string(bits), v = std::to_string(s);
        ASSERT_EQ(outcome(from_str<u64>(str::from_utf8_unchecked(u.data(), u.size()))), "Ok(" + u + ")");
        ASSERT_EQ(outcome(from_str<i64>(str::from_utf8_unchecked(v.data(), v.size()))), "Ok(" + v + ")");
        // The same text goes to a narrower type, so values past 4294967295 exercise the overflow
        // path. The expected result therefore comes from the reference and is not simply "Ok".
        ASSERT_EQ(outcome(from_str<u32>(str::from_utf8_unchecked(u.data(), u.size()))), reference_from_chars<u32>(u, 10));
        // `<<` binds tighter than `|`: `bits` fills the upper half and a new draw the lower half,
        // and the shift of 0 to 127 then varies the length.
        const u128 wide = (static_cast<u128>(bits) << 64 | rng()()) >> below(128);
        const std::string w = text_of(wide, false);
        ASSERT_EQ(outcome(from_str<u128>(str::from_utf8_unchecked(w.data(), w.size()))), "Ok(" + w + ")");
    }
}

}  // namespace
}  // namespace quon::num
