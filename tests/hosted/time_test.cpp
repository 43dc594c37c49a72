// Instant and SystemTime: tick conversion under several time bases (checked
// against 128-bit arithmetic), the lazily cached time base, the arithmetic
// with its panics, wall-clock reads against the C library's clock, and the
// SystemTimeError texts.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <cstring>
#include <string>
#include <vector>
#include <sys/time.h>
#include <time.h>

#include <gtest/gtest.h>

#include "hosted/sys/unix/fault_control.hpp"
#include "hosted/sys/unix/time.hpp"
#include "hosted/time/time.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace time {
// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads have to sit in
// namespace time beside the types they print; in the unnamed namespace below, failed comparisons
// would not pick them up.
void PrintTo(const Duration& d, std::ostream* os) { *os << d.as_secs() << "s+" << d.subsec_nanos() << "ns"; }
void PrintTo(const Instant& i, std::ostream* os) { *os << "Instant(" << i.ticks() << ")"; }
void PrintTo(const SystemTime& s, std::ostream* os) {
    *os << "SystemTime(" << s.as_inner().tv_sec << ", " << s.as_inner().tv_nsec << ")";
}
}  // namespace time

namespace {

using sys::unix::Timespec;
using test::render;
using time::Duration;
using time::Instant;
using time::SystemTime;
using time::SystemTimeError;
using time::UNIX_EPOCH;

constexpr u64 U64_MAX = ~u64{0};
constexpr i64 I64_MAX = INT64_MAX;
constexpr i64 I64_MIN = INT64_MIN;
constexpr u32 U32_MAX = ~u32{0};

// ---- tick conversion ----

struct TimeBase {
    // One tick lasts numer/denom nanoseconds, so nanoseconds are ticks * numer / denom, and the
    // way back swaps the two.
    u32 numer;
    u32 denom;
};
// The pairs cover the identity, fractions that truncate (one tick at 125/3 is 41 ns, three are
// exactly 125), and the 32-bit extremes, where a product of ticks and numer needs up to 96 bits.
const TimeBase TIME_BASES[] = {
    {1, 1}, {125, 3}, {3, 125}, {1'000'000'000, 1}, {1, 1'000'000'000}, {U32_MAX, U32_MAX}, {U32_MAX, 1}, {1, U32_MAX},
    {U32_MAX - 1, U32_MAX},
};

// The seconds are cast to 64 bits unchecked, so the caller must pass a count whose quotient fits.
// The one caller stays below 2^64 ns, which is at most 18'446'744'073 s; the remainder is below
// 10^9 and fits in 32 bits.
Duration from_nanos128(u128 nanos) {
    return Duration(static_cast<u64>(nanos / time::NSEC_PER_SEC), static_cast<u32>(nanos % time::NSEC_PER_SEC));
}

// Ticks whose nanoseconds fit in 64 bits: edge values and random ones, both
// uniform over that range and small.
std::vector<u64> sample_ticks(TimeBase base, std::mt19937_64& rng) {
    // Solving ticks * numer / denom <= U64_MAX for ticks gives this bound. At 1'000'000'000/1 it
    // is 18'446'744'073 ticks. The product stays under 2^96, so the 128-bit arithmetic cannot
    // overflow.
    const u128 bound = (u128{U64_MAX} * base.denom) / base.numer;  // the last count that converts exactly
    // Where denom exceeds numer, as in 3/125, the bound lies above 64 bits, and the tick type
    // itself becomes the limit.
    const u64 max_ticks = bound > U64_MAX ? U64_MAX : static_cast<u64>(bound);
    // The values around denom sit where the quotient moves from one multiple of numer to the next.
    // The denominator is widened before adding 1 because U32_MAX + 1 would wrap to 0 in 32 bits.
    std::vector<u64> ticks = {0, 1, base.denom - 1, base.denom, u64{base.denom} + 1, max_ticks, max_ticks - 1};
    for (int i = 0; i < 3'000; ++i) {
        // With max_ticks at U64_MAX, max_ticks + 1 would wrap to 0 and the remainder would divide
        // by zero, so the raw 64-bit number is taken instead.
        ticks.push_back(max_ticks == U64_MAX ? rng() : rng() % (max_ticks + 1));
        // Uniform draws are almost always huge, so a second draw below 100'000 covers short spans,
        // where truncation matters most relative to the result.
        ticks.push_back(rng() % 100'000);
    }
    return ticks;
}

TEST(TickConversion, MatchesExactQuotientsUnderEveryTimeBase) {
    // The fixed seed yields the same samples on every run, so a failure can be repeated.
    std::mt19937_64 rng(11'2024);
    for (const TimeBase& base : TIME_BASES) {
        SCOPED_TRACE(::testing::Message() << "time base " << base.numer << "/" << base.denom);
        for (const u64 ticks : sample_ticks(base, rng)) {
            // Multiplying first and dividing once truncates a single time: 4 ticks at 125/3 are
            // 500/3 = 166 ns, while 4 * (125/3) in integers would give 164.
            const u128 nanos = u128{ticks} * base.numer / base.denom;
            // The fatal form stops at the first mismatch and prints its tick count, instead of
            // reporting thousands of failures for one broken time base.
            ASSERT_EQ(sys::unix::ticks_to_duration(ticks, base.numer, base.denom), from_nanos128(nanos)) << ticks;
        }
    }
}

TEST(TickConversion, SpansToTicksMatchExactQuotientsOrOverflow) {
    std::mt19937_64 rng(3'125);
    for (const TimeBase& base : TIME_BASES) {
        SCOPED_TRACE(::testing::Message() << "time base " << base.numer << "/" << base.denom);
        for (int i = 0; i < 6'000; ++i) {
            // Three magnitudes take turns: any 64-bit number of seconds, which nearly always
            // overflows; up to 20'000'000'000 s, which straddles the 18'446'744'073 s that 64 bits
            // of nanoseconds can hold; and below 10 s, which fits under most time bases.
            const u64 secs = i % 3 == 0 ? rng() : i % 3 == 1 ? rng() % 20'000'000'000 : rng() % 10;
            const Duration d(secs, static_cast<u32>(rng() % time::NSEC_PER_SEC));
            const u128 nanos = d.as_nanos();
            // The largest span is about 1.8e28 ns, and times a 32-bit denominator it reaches about
            // 7.9e37, still below the 3.4e38 limit of 128 bits.
            const u128 ticks = nanos * base.denom / base.numer;
            const Option<u64> got = sys::unix::duration_to_ticks(d, base.numer, base.denom);
            // Either overflow must give none. At 1'000'000'000/1 a span of 19'000'000'000 s would
            // be only that many ticks, yet its nanoseconds exceed 64 bits. At 1/1'000'000'000 a
            // span of 19 s fits in nanoseconds but needs 1.9e19 ticks.
            if (nanos > U64_MAX || ticks > U64_MAX) {
                ASSERT_TRUE(got.is_none()) << secs;
            } else {
                ASSERT_TRUE(got.is_some()) << secs;
                ASSERT_EQ(got.value(), static_cast<u64>(ticks)) << secs;
            }
        }
    }
}

TEST(TickConversion, UnitTimeBaseExample) {
    EXPECT_EQ(sys::unix::ticks_to_duration(1'500'000'000, 1, 1), Duration(1, 500'000'000));
}

TEST(TickConversionDeathTest, ZeroDivisorPanics) {
    // Each direction divides by a different half of the time base: ticks to a duration by denom, a
    // duration to ticks by numer. The zero therefore moves from the last argument to the middle
    // one.
    EXPECT_DEATH((void)sys::unix::ticks_to_duration(5, 1, 0), "panicked at 'attempt to divide by zero'");
    EXPECT_DEATH((void)sys::unix::duration_to_ticks(Duration(1, 0), 0, 1), "panicked at 'attempt to divide by zero'");
}

// Runs in a freshly started copy of this program: the time base must still be
// unread after a clock read and be cached by the first difference.
[[noreturn]] void check_time_base_is_fetched_lazily() {
    // The message on stderr also breaks the caller's demand for empty output, so a failed check
    // shows up there as well as in the exit code. std::_Exit ends the process without running exit
    // handlers or static destructors.
    const auto fail = [](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        std::_Exit(1);
    };
    // Zero stands for a time base not read yet. This check must come before the first clock use,
    // otherwise the two later checks could not tell which call filled the cache.
    if (sys::unix::INFO_BITS.load() != 0) fail("time base read before any clock use");
    const Instant start = Instant::now();
    if (sys::unix::INFO_BITS.load() != 0) fail("Instant::now read the time base");
    (void)start.elapsed();
    // The cached word packs the two 32-bit halves of the time base; for 1/1 both halves are 1,
    // giving 0x1'0000'0001.
    if (sys::unix::INFO_BITS.load() != ((u64{1} << 32) | 1)) fail("the first difference did not cache 1/1");
    std::_Exit(0);
}

TEST(TimeBaseDeathTest, FetchedOnTheFirstDifferenceNotAtNow) {
    // The threadsafe style starts the program anew, so no earlier test has
    // touched the cache in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Success needs both exit code 0 and nothing at all on stderr, which is what the pattern of an
    // empty line from start to end asks for.
    EXPECT_EXIT(check_time_base_is_fetched_lazily(), ::testing::ExitedWithCode(0), "^$");
}

// ---- Instant ----

// Instants built from raw readings; with the platform's time base of 1/1 a
// tick is a nanosecond.
class InstantTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests below write ticks and nanoseconds interchangeably, which holds only for 1/1. A
        // fatal failure in SetUp makes GoogleTest skip the test body, so another time base gives
        // this one clear failure rather than many wrong numbers.
        const auto base = sys::unix::timebase_info();
        ASSERT_EQ(base.numer, 1u);
        ASSERT_EQ(base.denom, 1u);
    }
    static Instant at(u64 ticks) { return Instant::from_ticks(ticks); }
};

TEST_F(InstantTest, NowAdvancesAndDifferencesAreNonNegative) {
    const Instant a = Instant::now();
    const Instant b = Instant::now();
    // Two readings in a row may be equal, so the order is checked as less or equal, and b - a may
    // be zero.
    EXPECT_LE(a, b);
    EXPECT_EQ(b - a, b.duration_since(a));
    EXPECT_EQ(a.saturating_duration_since(b), Duration::ZERO);
    // elapsed takes a fresh reading after b was taken, so it can only be as long as b - a or
    // longer.
    EXPECT_GE(a.elapsed(), b - a);
}

TEST_F(InstantTest, Differences) {
    EXPECT_EQ(at(1'500'000'000).duration_since(at(0)), Duration(1, 500'000'000));
    // U64_MAX is 18'446'744'073'709'551'615, and splitting off the last nine digits gives the
    // seconds and nanoseconds here: the longest difference two tick counts can have.
    EXPECT_EQ(at(U64_MAX) - at(0), Duration(18'446'744'073, 709'551'615));
    EXPECT_EQ(at(7) - at(7), Duration::ZERO);
    // A default-constructed Option is the empty one. One tick too early gives none here and clamps
    // to zero in the saturating form below.
    EXPECT_EQ(at(5).checked_duration_since(at(6)), Option<Duration>());
    EXPECT_EQ(at(6).checked_duration_since(at(5)), Option<Duration>(Some(Duration(0, 1))));
    EXPECT_EQ(at(5).saturating_duration_since(at(6)), Duration::ZERO);
}

TEST_F(InstantTest, MovingByDurations) {
    // Each row moves one starting point both ways; None marks a result below 0 or above U64_MAX.
    struct Row {
        u64 from;
        Duration by;
        Option<Instant> added;
        Option<Instant> subtracted;
    };
    // The rows come in pairs around a limit: from 10, taking 10 ns away lands exactly on 0 and 11
    // ns gives None; from U64_MAX - 10, adding 10 ns lands exactly on U64_MAX and 11 ns gives
    // None.
    const Row rows[] = {
        {100, Duration(0, 50), Some(at(150)), Some(at(50))},
        {10, Duration(0, 10), Some(at(20)), Some(at(0))},
        {10, Duration(0, 11), Some(at(21)), None},
        {U64_MAX - 10, Duration(0, 10), Some(at(U64_MAX)), Some(at(U64_MAX - 20))},
        {U64_MAX - 10, Duration(0, 11), None, Some(at(U64_MAX - 21))},
        {0, Duration(18'446'744'073, 709'551'615), Some(at(U64_MAX)), None},
        // More nanoseconds than 64 bits hold: no tick count at all.
        {0, Duration(18'446'744'073, 709'551'616), None, None},
        {U64_MAX, Duration::MAX, None, None},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.from << " by " << r.by.as_secs() << "s+" << r.by.subsec_nanos());
        EXPECT_EQ(at(r.from).checked_add(r.by), r.added);
        EXPECT_EQ(at(r.from).checked_sub(r.by), r.subtracted);
        // The operators panic where the checked forms return none, so they run only for rows with
        // a result; their panics are covered by the death tests.
        if (r.added.is_some()) {
            EXPECT_EQ(at(r.from) + r.by, r.added.value());
            // The compound operator changes its left side, so it works on a fresh copy of the
            // starting point.
            Instant i = at(r.from);
            i += r.by;
            EXPECT_EQ(i, r.added.value());
        }
        if (r.subtracted.is_some()) {
            EXPECT_EQ(at(r.from) - r.by, r.subtracted.value());
            Instant i = at(r.from);
            i -= r.by;
            EXPECT_EQ(i, r.subtracted.value());
        }
    }
}

TEST_F(InstantTest, DebugShowsTheRawReading) {
    EXPECT_EQ(render<"{:?}">(at(42)), "Instant { t: 42 }");
    EXPECT_EQ(render<"{:#?}">(at(42)), "Instant {\n    t: 42,\n}");
}

using InstantDeathTest = InstantTest;

// The alias reuses the fixture, with its time base check, under a suite name ending in DeathTest,
// which GoogleTest schedules ahead of the other suites.
TEST_F(InstantDeathTest, PanicMessages) {
    EXPECT_DEATH((void)at(5).duration_since(at(6)), "panicked at 'supplied instant is later than self'");
    EXPECT_DEATH((void)(at(5) - at(6)), "panicked at 'supplied instant is later than self'");
    EXPECT_DEATH((void)(at(U64_MAX) + Duration(0, 1)), "panicked at 'overflow when adding duration to instant'");
    EXPECT_DEATH(
        {
            Instant i = at(U64_MAX);
            i += Duration(0, 1);
        },
        "panicked at 'overflow when adding duration to instant'");
    EXPECT_DEATH((void)(at(0) - Duration(0, 1)), "panicked at 'overflow when subtracting duration from instant'");
    EXPECT_DEATH(
        {
            Instant i = at(0);
            i -= Duration(0, 1);
        },
        "panicked at 'overflow when subtracting duration from instant'");
}

// ---- SystemTime ----

SystemTime at_time(i64 secs, i64 nsec) { return SystemTime(Timespec{secs, nsec}); }

// The reading under test is bracketed by two of the C library's. The three must stay in this
// order, and the wall clock must not be set back in between.
TEST(SystemTimeTest, NowLiesBetweenTwoReadingsOfTheCLibraryClock) {
    for (int i = 0; i < 100; ++i) {
        timespec before;
        timespec after;
        ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &before), 0);
        const SystemTime now = SystemTime::now();
        ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &after), 0);
        // The wall clock is read in microseconds: compare with `before` cut to them.
        before.tv_nsec -= before.tv_nsec % 1'000;
        EXPECT_LE(SystemTime(before), now);
        // No cut is needed on this side: dropping the digits below a microsecond can only make the
        // reading under test earlier.
        EXPECT_LE(now, SystemTime(after));
        EXPECT_EQ(now.as_inner().tv_nsec % 1'000, 0);
    }
    EXPECT_TRUE(SystemTime::now().duration_since(UNIX_EPOCH).is_ok());
    EXPECT_TRUE(UNIX_EPOCH.elapsed().is_ok());
}

TEST(SystemTimeTest, ConversionsFromPlatformValues) {
    // Microseconds are scaled by 1'000, so 123'456 of them become 123'456'000 ns.
    const timeval tv{5, 123'456};
    EXPECT_EQ(SystemTime(tv), at_time(5, 123'456'000));
    // The nanoseconds count forward from the second even when that is negative: this value is 3 s
    // before the epoch plus 7 ns.
    const timespec ts{-3, 7};
    EXPECT_EQ(SystemTime(ts), at_time(-3, 7));
    EXPECT_EQ(UNIX_EPOCH, at_time(0, 0));
}

TEST(SystemTimeTest, BelowTheEpochSecondsGoNegativeNanosecondsStayPositive) {
    // The seconds are rounded down and the nanoseconds stay in 0 to 999'999'999: -1.5 s is stored
    // as -2 s + 0.5 s, and another 0.6 s back gives -2.1 s, stored as -3 s + 0.9 s.
    const SystemTime before = UNIX_EPOCH - Duration(1, 500'000'000);
    EXPECT_EQ(before, at_time(-2, 500'000'000));
    EXPECT_EQ(UNIX_EPOCH - Duration(0, 1), at_time(-1, 999'999'999));
    EXPECT_EQ(before - Duration(0, 600'000'000), at_time(-3, 900'000'000));
    EXPECT_EQ(before + Duration(1, 500'000'000), UNIX_EPOCH);
    EXPECT_EQ(UNIX_EPOCH.duration_since(before).value(), Duration(1, 500'000'000));
    // The earlier time has more nanoseconds, so a second is borrowed: 2 s minus 100 ns is 1 s and
    // 999'999'900 ns.
    EXPECT_EQ(at_time(-1, 100).duration_since(at_time(-3, 200)).value(), Duration(1, 999'999'900));
    EXPECT_EQ(render<"{:?}">(before), "SystemTime { tv_sec: -2, tv_nsec: 500000000 }");
}

TEST(SystemTimeTest, MovingByDurationsWithinTheSignedSecondsRange) {
    struct Row {
        Timespec from;
        Duration by;
        Option<Timespec> added;
        Option<Timespec> subtracted;
    };
    // One more than I64_MAX, hence the smallest number of seconds that a signed 64-bit value
    // cannot hold.
    const u64 two_pow_63 = u64{1} << 63;
    // The nanoseconds carry and borrow: 10.5 s + 1.6 s is 12.1 s, and 10.5 s - 1.6 s is 8.9 s. At
    // the ends of the range a single nanosecond decides, since a carry out of I64_MAX seconds or a
    // borrow from I64_MIN has nowhere to go.
    const Row rows[] = {
        {{10, 500'000'000}, Duration(1, 600'000'000), Some(Timespec{12, 100'000'000}), Some(Timespec{8, 900'000'000})},
        {{I64_MAX, 0}, Duration(1, 0), None, Some(Timespec{I64_MAX - 1, 0})},
        {{I64_MAX, 999'999'999}, Duration(0, 1), None, Some(Timespec{I64_MAX, 999'999'998})},
        {{I64_MAX - 1, 999'999'999}, Duration(0, 1), Some(Timespec{I64_MAX, 0}), Some(Timespec{I64_MAX - 1, 999'999'998})},
        {{I64_MIN, 0}, Duration(0, 1), Some(Timespec{I64_MIN, 1}), None},
        {{I64_MIN + 1, 0}, Duration(0, 1), Some(Timespec{I64_MIN + 1, 1}), Some(Timespec{I64_MIN, 999'999'999})},
        {{0, 0}, Duration(static_cast<u64>(I64_MAX), 0), Some(Timespec{I64_MAX, 0}), Some(Timespec{-I64_MAX, 0})},
        // A span of 2^63 s or more is refused outright, even where the sum would fit.
        {{I64_MIN, 0}, Duration(two_pow_63, 0), None, None},
        {{0, 0}, Duration::MAX, None, None},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.from.tv_sec << "," << r.from.tv_nsec << " by " << r.by.as_secs() << "s+"
                                          << r.by.subsec_nanos());
        const SystemTime from(r.from);
        // map wraps a present Timespec as a SystemTime and leaves None as it is, so one comparison
        // covers both outcomes.
        EXPECT_EQ(from.checked_add(r.by), r.added.map([](Timespec t) { return SystemTime(t); }));
        EXPECT_EQ(from.checked_sub(r.by), r.subtracted.map([](Timespec t) { return SystemTime(t); }));
        if (r.added.is_some()) {
            SystemTime s = from;
            s += r.by;
            EXPECT_EQ(s, SystemTime(r.added.value()));
        }
        if (r.subtracted.is_some()) {
            SystemTime s = from;
            s -= r.by;
            EXPECT_EQ(s, SystemTime(r.subtracted.value()));
        }
    }
}

TEST(SystemTimeTest, DifferencesSpanningMoreThanTwoToTheSixtyThreeSeconds) {
    struct Row {
        Timespec later;
        Timespec earlier;
        Duration expected;
    };
    // I64_MAX - I64_MIN is 2^64 - 1, which overflows a signed subtraction but fits the unsigned
    // seconds of a Duration. In the third row the extra nanosecond borrows one second from that
    // maximum.
    const Row rows[] = {
        {{I64_MAX, 0}, {I64_MIN, 0}, Duration(U64_MAX, 0)},
        {{I64_MAX, 999'999'999}, {I64_MIN, 0}, Duration(U64_MAX, 999'999'999)},
        {{I64_MAX, 0}, {I64_MIN, 1}, Duration(U64_MAX - 1, 999'999'999)},
        {{I64_MAX, 0}, {-1, 0}, Duration(u64{1} << 63, 0)},
        {{1, 0}, {I64_MIN, 500'000'000}, Duration((u64{1} << 63) + 0, 500'000'000)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.later.tv_sec << " - " << r.earlier.tv_sec);
        const Result<Duration, Duration> forward = r.later.sub_timespec(r.earlier);
        ASSERT_TRUE(forward.is_ok());
        EXPECT_EQ(forward.value(), r.expected);
        // Swapping the operands yields an error that carries the same distance, so the size of the
        // gap is known in either direction.
        const Result<Duration, Duration> backward = r.earlier.sub_timespec(r.later);
        ASSERT_TRUE(backward.is_err());
        EXPECT_EQ(backward.error(), r.expected);
        EXPECT_EQ(SystemTime(r.later).duration_since(SystemTime(r.earlier)).value(), r.expected);
    }
}

TEST(SystemTimeErrorTest, AnEarlierTimeThatIsLaterByTwoAndAHalfSeconds) {
    const SystemTime base = UNIX_EPOCH + Duration(10, 0);
    const SystemTime later = base + Duration(2, 500'000'000);
    Result<Duration, SystemTimeError> r = base.duration_since(later);
    ASSERT_TRUE(r.is_err());
    // The reference points into r, which therefore has to stay alive for the checks that follow.
    const SystemTimeError& e = r.error();
    EXPECT_EQ(e.duration(), Duration(2, 500'000'000));
    EXPECT_EQ(render<"{}">(e), "second time provided was later than self");
    EXPECT_EQ(render<"{:?}">(e), "SystemTimeError(2.5s)");
    // Through the library's error interface.
    const error::Error& as_error = e;
    // The text is copied by pointer and length, so the check does not rely on a terminating zero.
    // This description is worded differently from the displayed message.
    EXPECT_EQ(std::string(as_error.description().data(), as_error.description().len()),
              "other time was not earlier than self");
    // The concrete type must be recognisable through the base reference, and a null source says
    // that no other error lies beneath this one.
    EXPECT_TRUE(as_error.is<SystemTimeError>());
    EXPECT_EQ(as_error.source(), nullptr);
    EXPECT_EQ(later.duration_since(base).value(), Duration(2, 500'000'000));
}

TEST(SystemTimeDeathTest, PanicMessages) {
    EXPECT_DEATH((void)(at_time(I64_MAX, 0) + Duration(1, 0)), "panicked at 'overflow when adding duration to instant'");
    // The one nanosecond carries into the seconds, which already stand at I64_MAX, so the compound
    // form has to panic just like the plain one.
    EXPECT_DEATH(
        {
            SystemTime s = at_time(I64_MAX, 999'999'999);
            s += Duration(0, 1);
        },
        "panicked at 'overflow when adding duration to instant'");
    EXPECT_DEATH((void)(at_time(I64_MIN, 0) - Duration(0, 1)),
                 "panicked at 'overflow when subtracting duration from instant'");
    EXPECT_DEATH(
        {
            SystemTime s = at_time(I64_MIN, 0);
            s -= Duration(1, 0);
        },
        "panicked at 'overflow when subtracting duration from instant'");
}

TEST(SystemTimeDeathTest, AFailingClockReadPanicsWithTheOsError) {
    // The expected text is a regular expression, so its parentheses and braces are escaped. The
    // code and message come from the host's errno value and strerror rather than being written
    // out.
    const std::string expected = "panicked at 'called `Result::unwrap\\(\\)` on an `Err` value: Os \\{ code: " +
                                 std::to_string(EFAULT) + ", kind: Other, message: \"" + std::strerror(EFAULT) +
                                 "\" \\}'";
    // The fault is armed inside the death statement, which runs in the child process, so clock
    // reads in the parent are not affected.
    EXPECT_DEATH(
        {
            sys::unix::fault::fail(sys::unix::fault::Call::Gettimeofday, EFAULT);
            (void)SystemTime::now();
        },
        expected);
}

}  // namespace
}  // namespace quon
