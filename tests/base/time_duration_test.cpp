// Duration: normalisation, the arithmetic with its overflow panics (checked
// against 128-bit nanosecond counts), and the Debug text with its unit
// choice and half-up rounding.
#include <cstdint>
#include <ostream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "base/time/duration.hpp"
#include "support/panic_capture.hpp"
#include "support/string_sink.hpp"

namespace quon::time {
// Readable failure output: "1s+500000000ns".
void PrintTo(const Duration& d, std::ostream* os) { *os << d.as_secs() << "s+" << d.subsec_nanos() << "ns"; }
}  // namespace quon::time

namespace quon {
namespace {

using time::Duration;
using time::NSEC_PER_SEC;

constexpr u64 U64_MAX = ~u64{0};
constexpr u32 U32_MAX = ~u32{0};

// A plain pair that does no carrying, so a table can state the exact seconds and nanoseconds it
// expects. It becomes a Duration through `of`.
struct Span {
    u64 secs;
    u32 nanos;
};

// Goes through the normalising constructor, so a Span with a second or more of nanoseconds is
// carried here, and one whose carry overflows panics.
Duration of(Span s) { return Duration(s.secs, s.nanos); }

// Turns a checked result into text, so that a value and None compare through one EXPECT_EQ and a
// failure prints both sides. The two overloads below lead here, which keeps the format the same
// for all three.
std::string show(const Option<Duration>& d) {
    if (d.is_none()) return "None";
    return std::to_string(d.value().as_secs()) + "s+" + std::to_string(d.value().subsec_nanos()) + "ns";
}
std::string show(Duration d) { return show(Option<Duration>(Some(d))); }
std::string show(Span s) { return show(of(s)); }

// Spans are usable in constant expressions (timeouts as constants).
static_assert(Duration(1, 500'000'000) * 3 == Duration(4, 500'000'000));
static_assert(Duration::from_millis(2'500) - Duration::from_secs(1) == Duration(1, 500'000'000));
// 3,000,000,000 still fits in 32 bits; five seconds of nanoseconds would not.
static_assert(Duration(0, 3 * NSEC_PER_SEC).as_secs() == 3);

// ---- construction ----

TEST(Duration, NewCarriesWholeSecondsOutOfTheNanoseconds) {
    struct Row {
        u64 secs;
        u32 nanos;
        Span expected;
    };
    // The largest u32 is 4,294,967,295 ns, that is 4 s and 294,967,295 ns, so 5 s becomes 9 s. No
    // nanosecond argument can carry more than 4 s, which makes U64_MAX - 4 the highest second
    // count that accepts them all.
    const Row rows[] = {
        {0, 0, {0, 0}},
        {0, NSEC_PER_SEC - 1, {0, NSEC_PER_SEC - 1}},
        {0, NSEC_PER_SEC, {1, 0}},
        {5, U32_MAX, {9, 294'967'295}},
        {U64_MAX, NSEC_PER_SEC - 1, {U64_MAX, NSEC_PER_SEC - 1}},
        {U64_MAX - 4, U32_MAX, {U64_MAX, 294'967'295}},
    };
    for (const Row& row : rows) {
        const Duration d(row.secs, row.nanos);
        EXPECT_EQ(d.as_secs(), row.expected.secs) << row.secs << " " << row.nanos;
        EXPECT_EQ(d.subsec_nanos(), row.expected.nanos) << row.secs << " " << row.nanos;
    }
    // Both cases sit one step past the rows above: a carry of 1 onto U64_MAX, and a carry of 4
    // onto U64_MAX - 3.
    EXPECT_PANIC((void)Duration(U64_MAX, NSEC_PER_SEC), "overflow in Duration::new");
    EXPECT_PANIC((void)Duration(U64_MAX - 3, U32_MAX), "overflow in Duration::new");
}

TEST(Duration, UnitConstructorsAndAccessors) {
    EXPECT_EQ(Duration::from_secs(7), Duration(7, 0));
    EXPECT_EQ(Duration::from_millis(1'500), Duration(1, 500'000'000));
    EXPECT_EQ(Duration::from_micros(1'000'001), Duration(1, 1'000));
    // U64_MAX is 18,446,744,073,709,551,615, so its last nine digits are the nanoseconds here, and
    // its last three, 615, are the leftover milliseconds in the next check.
    EXPECT_EQ(Duration::from_nanos(U64_MAX), Duration(18'446'744'073, 709'551'615));
    EXPECT_EQ(Duration::from_millis(U64_MAX), Duration(U64_MAX / 1'000, 615'000'000));
    EXPECT_EQ(Duration::ZERO, Duration());
    EXPECT_TRUE(Duration::ZERO.is_zero());
    EXPECT_FALSE(Duration(0, 1).is_zero());

    const Duration d(12, 345'678'901);
    // The subsec accessors leave out the whole seconds and cut rather than round: 345,678,901 ns
    // gives 345 ms. The as_ forms below count the entire span, so the 12 s come in as 12,000 ms.
    EXPECT_EQ(d.subsec_millis(), 345u);
    EXPECT_EQ(d.subsec_micros(), 345'678u);
    EXPECT_EQ(d.subsec_nanos(), 345'678'901u);
    EXPECT_TRUE(d.as_millis() == 12'345);
    EXPECT_TRUE(d.as_micros() == 12'345'678);
    EXPECT_TRUE(d.as_nanos() == 12'345'678'901);
    // The largest span needs more than 64 bits in every unit.
    EXPECT_TRUE(Duration::MAX.as_nanos() == u128{U64_MAX} * NSEC_PER_SEC + (NSEC_PER_SEC - 1));
    // The 999,999,999 ns of the largest span give 999 whole milliseconds; the rest is cut.
    EXPECT_TRUE(Duration::MAX.as_millis() == u128{U64_MAX} * 1'000 + 999);
}

TEST(Duration, OrdersBySecondsThenNanoseconds) {
    // The list must stay strictly ascending with no duplicates, because the loops take the order
    // of the indices as the right answer. A nanosecond count just under one second sorts below
    // Duration(1, 0), which shows that seconds decide first.
    const Duration ascending[] = {Duration(), Duration(0, 1), Duration(0, NSEC_PER_SEC - 1), Duration(1, 0),
                                  Duration(1, 1), Duration(U64_MAX, 0), Duration::MAX};
    for (usize i = 0; i < std::size(ascending); ++i) {
        for (usize j = 0; j < std::size(ascending); ++j) {
            EXPECT_EQ(ascending[i] < ascending[j], i < j) << i << " " << j;
            EXPECT_EQ(ascending[i] == ascending[j], i == j) << i << " " << j;
        }
    }
}

// ---- arithmetic ----

enum class Op { Add, Sub, Mul, Div };

// One row per operation: the checked form gives `expected` (or None when
// `panic` is set), the operator and its compound form give the same value or
// panic with `panic`.
struct ArithRow {
    Op op;
    Span a;
    Span b;  // the right operand of Add and Sub
    // Zero in the Add and Sub rows, where it is not used.
    u32 k;   // the scalar of Mul and Div
    // Left empty in rows with a panic, where it is not read.
    Span expected;
    // Null marks a row that succeeds; the table test branches on this.
    const char* panic;
};

constexpr const char* ADD_OVERFLOW = "overflow when adding durations";
constexpr const char* SUB_OVERFLOW = "overflow when subtracting durations";
constexpr const char* MUL_OVERFLOW = "overflow when multiplying duration by scalar";
constexpr const char* DIV_ZERO = "divide by zero error when dividing duration by scalar";

// The rows sit on either side of each limit. U64_MAX is divisible by 3, so U64_MAX / 3 times 3
// fills the seconds exactly: 300,000,000 ns then gives 900,000,000 and fits, while 400,000,000
// gives 1,200,000,000 and carries one second too many. In the borrow row, 5 s 100 ns less 4 s 200
// ns takes a second from the 5 and leaves 999,999,900 ns. U64_MAX / U32_MAX is exactly
// 4,294,967,297, and the 999,999,999 ns left are too few to give each part one nanosecond.
const ArithRow ARITH_ROWS[] = {
    {Op::Add, {1, 500'000'000}, {2, 600'000'000}, 0, {4, 100'000'000}, nullptr},
    {Op::Add, {0, 999'999'999}, {0, 1}, 0, {1, 0}, nullptr},
    {Op::Add, {U64_MAX - 1, 600'000'000}, {0, 400'000'000}, 0, {U64_MAX, 0}, nullptr},
    {Op::Add, {U64_MAX, 999'999'999}, {0, 1}, 0, {}, ADD_OVERFLOW},  // the carry overflows
    {Op::Add, {U64_MAX, 0}, {1, 0}, 0, {}, ADD_OVERFLOW},            // the seconds overflow
    {Op::Sub, {5, 0}, {6, 0}, 0, {}, SUB_OVERFLOW},
    {Op::Sub, {5, 100}, {4, 200}, 0, {0, 999'999'900}, nullptr},
    {Op::Sub, {1, 0}, {0, 1}, 0, {0, 999'999'999}, nullptr},
    {Op::Sub, {0, 100}, {0, 200}, 0, {}, SUB_OVERFLOW},  // the borrow underflows
    {Op::Sub, {7, 7}, {7, 7}, 0, {0, 0}, nullptr},
    {Op::Sub, {U64_MAX, 999'999'999}, {0, 0}, 0, {U64_MAX, 999'999'999}, nullptr},
    {Op::Mul, {1, 500'000'000}, {}, 3, {4, 500'000'000}, nullptr},
    {Op::Mul, {0, 999'999'999}, {}, U32_MAX, {4'294'967'290, 705'032'705}, nullptr},
    {Op::Mul, {U64_MAX, 999'999'999}, {}, 0, {0, 0}, nullptr},
    {Op::Mul, {U64_MAX, 999'999'999}, {}, 1, {U64_MAX, 999'999'999}, nullptr},
    {Op::Mul, {U64_MAX / 2 + 1, 0}, {}, 2, {}, MUL_OVERFLOW},       // the seconds overflow
    {Op::Mul, {U64_MAX / 3, 400'000'000}, {}, 3, {}, MUL_OVERFLOW},  // the carried second overflows
    {Op::Mul, {U64_MAX / 3, 300'000'000}, {}, 3, {U64_MAX, 900'000'000}, nullptr},
    {Op::Div, {10, 0}, {}, 3, {3, 333'333'333}, nullptr},
    // The leftover second and the nanoseconds are divided together: 1.000000002 s / 3
    // is 333,333,334 ns, where dividing them apart would lose one.
    {Op::Div, {1, 2}, {}, 3, {0, 333'333'334}, nullptr},
    {Op::Div, {2, 1}, {}, 3, {0, 666'666'667}, nullptr},
    {Op::Div, {U64_MAX, 999'999'999}, {}, 1, {U64_MAX, 999'999'999}, nullptr},
    {Op::Div, {U64_MAX, 999'999'999}, {}, U32_MAX, {4'294'967'297, 0}, nullptr},
    {Op::Div, {0, 1}, {}, 2, {0, 0}, nullptr},
    {Op::Div, {1, 0}, {}, 0, {}, DIV_ZERO},
};

// Picks the form that reports failure as None. The return after the switch is reached just for a
// value that is none of the four enumerators.
Option<Duration> checked(const ArithRow& r) {
    switch (r.op) {
        case Op::Add: return of(r.a).checked_add(of(r.b));
        case Op::Sub: return of(r.a).checked_sub(of(r.b));
        case Op::Mul: return of(r.a).checked_mul(r.k);
        case Op::Div: return of(r.a).checked_div(r.k);
    }
    return None;
}

// Same choice as `checked`, but a failure panics, so for panic rows the call has to sit inside
// EXPECT_PANIC.
Duration by_operator(const ArithRow& r) {
    switch (r.op) {
        case Op::Add: return of(r.a) + of(r.b);
        case Op::Sub: return of(r.a) - of(r.b);
        case Op::Mul: return of(r.a) * r.k;
        case Op::Div: return of(r.a) / r.k;
    }
    return {};
}

Duration by_compound(const ArithRow& r) {
    // The compound operators change their left side, so they work on a local Duration and the row
    // stays as it is.
    Duration d = of(r.a);
    switch (r.op) {
        case Op::Add: d += of(r.b); break;
        case Op::Sub: d -= of(r.b); break;
        case Op::Mul: d *= r.k; break;
        case Op::Div: d /= r.k; break;
    }
    return d;
}

TEST(Duration, ArithmeticTable) {
    for (const ArithRow& r : ARITH_ROWS) {
        // The loop covers the whole table in one test, so the trace is what tells which row
        // failed.
        SCOPED_TRACE(::testing::Message() << "op " << static_cast<int>(r.op) << " a " << show(r.a) << " b "
                                          << show(r.b) << " k " << r.k);
        if (r.panic != nullptr) {
            EXPECT_EQ(show(checked(r)), "None");
            EXPECT_PANIC((void)by_operator(r), r.panic);
            EXPECT_PANIC((void)by_compound(r), r.panic);
            // Multiplication also accepts the scalar on the left, so that order is held to the
            // same panic here and the same value below.
            if (r.op == Op::Mul) {
                EXPECT_PANIC((void)(r.k * of(r.a)), r.panic);
            }
        } else {
            EXPECT_EQ(show(checked(r)), show(r.expected));
            EXPECT_EQ(by_operator(r), of(r.expected));
            EXPECT_EQ(by_compound(r), of(r.expected));
            if (r.op == Op::Mul) {
                EXPECT_EQ(r.k * of(r.a), of(r.expected));
            }
        }
    }
}

TEST(Duration, SaturatingFormsClampAtTheEnds) {
    EXPECT_EQ(Duration(5, 0).saturating_sub(Duration(6, 0)), Duration::ZERO);
    // 6 s less 5.000000001 s stays above zero, so the exact difference comes back; clamping
    // applies just when the plain result would not fit.
    EXPECT_EQ(Duration(6, 0).saturating_sub(Duration(5, 1)), Duration(0, 999'999'999));
    EXPECT_EQ(Duration::MAX.saturating_add(Duration(0, 1)), Duration::MAX);
    EXPECT_EQ(Duration(1, 0).saturating_add(Duration(0, 1)), Duration(1, 1));
}

// All four operations against exact 128-bit nanosecond counts, for random
// spans over the full range and over small ranges (where carries and borrows
// are frequent) and scalars both small and large.
TEST(Duration, ArithmeticMatches128BitNanosecondCounts) {
    // 2^64 seconds in nanoseconds is below 2^94. Two counts therefore add up to less than 2^95,
    // and a count times a 32-bit scalar stays below 2^126, so the u128 reference values cannot
    // wrap.
    const u128 limit = (u128{U64_MAX} + 1) * NSEC_PER_SEC;  // the first count a Duration cannot hold
    const auto to_nanos = [](Duration d) { return d.as_nanos(); };
    // The cast to u64 would silently drop high bits for a count at or above `limit`, so the checks
    // below compare with `limit` before calling this.
    const auto from_nanos = [](u128 n) {
        return Duration(static_cast<u64>(n / NSEC_PER_SEC), static_cast<u32>(n % NSEC_PER_SEC));
    };
    // The fixed seed, with an engine whose sequence the standard defines, makes a failing
    // iteration repeat on the next run.
    std::mt19937_64 rng(20240607);
    // Shape 0 draws seconds from the full range, shape 1 from 0 to 3, and any other from the top
    // four values, where additions often overflow.
    const auto random_span = [&](int shape) {
        const u64 secs = shape == 0 ? rng() : shape == 1 ? rng() % 4 : U64_MAX - rng() % 4;
        // Nanoseconds stay below one second, so the constructor has nothing to carry and cannot
        // panic on a second count of U64_MAX.
        return Duration(secs, static_cast<u32>(rng() % NSEC_PER_SEC));
    };
    const auto random_scalar = [&]() {
        const u32 k = static_cast<u32>(rng());
        // About half of the scalars fall in 0 to 15, so zero turns up often enough to exercise the
        // division that must give None.
        return (rng() & 1) ? k : k % 16;
    };
    for (int i = 0; i < 60'000; ++i) {
        // The two indices run through all nine pairs of shapes in every nine iterations.
        const Duration a = random_span(i % 3);
        const Duration b = random_span((i / 3) % 3);
        const u32 k = random_scalar();
        const u128 na = to_nanos(a);
        const u128 nb = to_nanos(b);

        const u128 sum = na + nb;
        ASSERT_EQ(show(a.checked_add(b)), sum < limit ? show(from_nanos(sum)) : std::string("None"));
        // The subtraction is unsigned and would wrap if `na` were smaller; the conditional
        // evaluates it just when the difference exists.
        ASSERT_EQ(show(a.checked_sub(b)), na >= nb ? show(from_nanos(na - nb)) : std::string("None"));
        const u128 product = na * k;
        ASSERT_EQ(show(a.checked_mul(k)), product < limit ? show(from_nanos(product)) : std::string("None"))
            << show(a) << " * " << k;
        // A quotient is never larger than `na`, so a zero scalar is the one way to None. Integer
        // division drops the remainder, and checked_div has to cut at the same nanosecond.
        ASSERT_EQ(show(a.checked_div(k)), k != 0 ? show(from_nanos(na / k)) : std::string("None"))
            << show(a) << " / " << k;
    }
}

// ---- Debug ----

struct DebugRow {
    Span d;
    // Counts digits after the point, and is signed so that -1 can stand for no precision, which
    // differs from 0.
    int precision;  // -1: none
    bool plus;
    const char* expected;
};

// The unit follows from the value before rounding: 999,999 ns is under a millisecond, so it is
// shown in µs even when it rounds up to 1000. Just the first dropped digit decides the rounding.
// With one digit kept, 1.249999999 drops a 4 first and stays 1.2, and 1.25 drops a 5 and becomes
// 1.3. Rounding 2,500 ns to 3µs tells half-up from half-to-even, which would give 2.
const DebugRow DEBUG_ROWS[] = {
    // Unit choice and trailing digits without a precision.
    {{1, 500'000'000}, -1, false, "1.5s"},
    {{0, 1'000'001}, -1, false, "1.000001ms"},
    {{0, 0}, -1, false, "0ns"},
    {{0, 1}, -1, false, "1ns"},
    {{0, 999}, -1, false, "999ns"},
    {{0, 1'000}, -1, false, "1µs"},
    {{0, 1'001}, -1, false, "1.001µs"},
    {{0, 999'999'999}, -1, false, "999.999999ms"},
    {{3, 0}, -1, false, "3s"},
    {{1, 100}, -1, false, "1.0000001s"},
    {{U64_MAX, 0}, -1, false, "18446744073709551615s"},
    {{U64_MAX, 999'999'999}, -1, false, "18446744073709551615.999999999s"},
    {{3, 0}, -1, true, "+3s"},
    {{0, 0}, -1, true, "+0ns"},
    // A precision cuts and pads the fraction.
    {{0, 1'234'000}, 1, false, "1.2ms"},
    {{1, 0}, 12, false, "1.000000000000s"},
    {{1, 500'000'000}, 3, false, "1.500s"},
    {{0, 1'000'001}, 3, false, "1.000ms"},
    {{0, 5}, 3, false, "5.000ns"},
    {{0, 0}, 2, false, "0.00ns"},
    {{3, 0}, 0, false, "3s"},
    {{1, 123'456'789}, 9, false, "1.123456789s"},
    {{1, 123'456'789}, 10, false, "1.1234567890s"},
    // Half-up at the first dropped digit, not to even.
    {{0, 1'500}, 0, false, "2µs"},
    {{0, 1'499}, 0, false, "1µs"},
    {{0, 2'500}, 0, false, "3µs"},
    {{1, 250'000'000}, 1, false, "1.3s"},
    {{1, 249'999'999}, 1, false, "1.2s"},
    {{1, 50'000'000}, 1, false, "1.1s"},
    {{1, 123'456'789}, 8, false, "1.12345679s"},
    // Carries through the digits into the integer part; the unit stays.
    {{0, 999'999'999}, 2, false, "1000.00ms"},
    {{0, 999'999}, 0, false, "1000µs"},
    {{0, 999'999}, 2, false, "1000.00µs"},
    {{0, 9'999'999}, 2, false, "10.00ms"},
    {{9, 999'999'999}, 9, false, "9.999999999s"},
    {{9, 999'999'999}, 8, false, "10.00000000s"},
    {{9, 999'999'999}, 0, false, "10s"},
    {{1, 199'999'999}, 3, false, "1.200s"},
    {{1, 999'500'000}, 3, true, "+2.000s"},
    // The carry out of the largest second count shows the true value 2^64.
    {{U64_MAX, 999'999'999}, 0, false, "18446744073709551616s"},
    {{U64_MAX, 999'999'999}, 8, false, "18446744073709551616.00000000s"},
    {{U64_MAX, 500'000'000}, 0, true, "+18446744073709551616s"},
    {{U64_MAX, 499'999'999}, 0, false, "18446744073709551615s"},
};

// Calls the Debug implementation directly instead of through a template, so the precision and the
// sign can come from a table at run time.
std::string debug_text(Duration d, int precision, bool plus) {
    test::StringSink sink;
    fmt::Formatter f(sink);
    // The sign test must come before the cast, since -1 as a usize would be an enormous precision.
    if (precision >= 0) f.set_precision(Some(static_cast<usize>(precision)));
    // SignPlus is a bit position, not a mask, hence the shift.
    if (plus) f.set_flags(1u << fmt::SignPlus);
    // An error becomes a text that no expected value equals, so the comparison in the caller fails
    // visibly.
    if (fmt::Impl<Duration, fmt::Debug>::fmt(d, f).is_err()) return "<fmt::Error>";
    return sink.text;
}

TEST(DurationDebug, Table) {
    for (const DebugRow& r : DEBUG_ROWS) {
        EXPECT_EQ(debug_text(of(r.d), r.precision, r.plus), r.expected)
            << show(r.d) << " precision " << r.precision << (r.plus ? " plus" : "");
    }
}

TEST(DurationDebug, LongPrecisionPadsWithZeros) {
    // A Duration holds at most nine fractional digits, so the rest must be padding: the 5 and 39
    // zeros make up the 40 places. A count of whole nanoseconds has no fraction, so all 20 places
    // in the next check are zeros.
    EXPECT_EQ(debug_text(Duration(1, 500'000'000), 40, false), "1.5" + std::string(39, '0') + "s");
    EXPECT_EQ(debug_text(Duration(0, 999), 20, false), "999." + std::string(20, '0') + "ns");
}

TEST(DurationDebug, ThroughTemplatesWidthFillAndZeroPadAreIgnored) {
    const Duration d(1, 500'000'000);
    EXPECT_EQ(test::render<"{:?}">(d), "1.5s");
    // The text is four characters long, so a width of 10 would show as six spaces if it were
    // applied.
    EXPECT_EQ(test::render<"{:>10?}">(d), "1.5s");
    EXPECT_EQ(test::render<"{:*^12?}">(d), "1.5s");
    EXPECT_EQ(test::render<"{:08?}">(d), "1.5s");
    // Sign and precision still take effect, unlike width, fill and zero padding.
    EXPECT_EQ(test::render<"{:+.2?}">(d), "+1.50s");
    EXPECT_EQ(test::render<"{:<12.0?}">(Duration(0, 1'500)), "2µs");
    EXPECT_EQ(test::render<"[{:?}]">(Option<Duration>(Some(Duration(0, 1'000)))), "[Some(1µs)]");
}

// A sink that refuses every write after the first `budget` ones.
class FailingSink final : public fmt::Write {
public:
    explicit FailingSink(int budget) : budget_(budget) {}
    // The counter is tested before it is lowered: a budget of 2 accepts two writes and refuses the
    // third. It then goes on below zero, so later writes are refused as well.
    fmt::Result write_str(str) override { return budget_-- > 0 ? fmt::ok() : fmt::err(); }

private:
    int budget_;
};

TEST(DurationDebug, AFailedWriteIsReported) {
    // Number, padding zeros and suffix go out in separate writes: each can fail.
    for (int budget = 0; budget < 4; ++budget) {
        // Writing uses up the budget, so each round needs a fresh sink.
        FailingSink sink(budget);
        fmt::Formatter f(sink);
        // With nine digits available, 30 places need 21 zeros of padding, which brings the padding
        // writes into the test. Even a budget of 3 has to run out before the text is complete.
        f.set_precision(Some(usize{30}));
        EXPECT_TRUE((fmt::Impl<Duration, fmt::Debug>::fmt(Duration(1, 5), f).is_err())) << budget;
    }
}

}  // namespace
}  // namespace quon
