// Sinks that lend their spare room (`reserve`/`commit`) get numbers and
// joined texts rendered in place. The text must be exactly what the same
// template writes through `write_str` alone: every case below is formatted
// into a sink that lends no room (the reference) and into sinks that lend
// room, always or only while a limit allows, and the texts compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/fmt/fmt.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

// A sink over a std::string that lends room for any request up to `limit`
// bytes, scribbling over the whole room it lends (a caller may leave bytes
// of it uncommitted, and those must not reach the text).
class LendingSink final : public fmt::Write {
public:
    explicit LendingSink(usize limit) : limit_(limit) {}
    fmt::Result write_str(str s) override {
        EXPECT_FALSE(open_) << "a write between reserve and commit";
        text.append(s.data(), s.len());
        return fmt::ok();
    }
    char* reserve(usize n) override {
        EXPECT_FALSE(open_) << "two reserves without a commit";
        if (n > limit_) return nullptr;
        room_.assign(n + 1, '\xAA');  // one guard byte past the room
        open_ = true;
        reserved_ = n;
        return room_.data();
    }
    void commit(usize n) override {
        EXPECT_TRUE(open_) << "commit without reserve";
        EXPECT_LE(n, reserved_);
        EXPECT_EQ(room_[reserved_], '\xAA') << "a store past the room";
        text.append(room_.data(), n);
        open_ = false;
    }
    std::string text;

private:
    usize limit_;
    std::string room_;
    bool open_ = false;
    usize reserved_ = 0;
};

// Renders the template into the reference sink and into lending sinks
// with several limits; every text must agree.
template <fmt::FixedString S, class... Ts>
void expect_same_text(const Ts&... values) {
    test::StringSink reference;
    ASSERT_TRUE(fmt::write(reference, fmt::format_args<S>(values...)).is_ok());
    for (usize limit : {usize{0}, usize{1}, usize{2}, usize{3}, usize{5}, usize{8}, usize{9}, usize{20}, usize{21}, usize{4096}}) {
        LendingSink lending(limit);
        ASSERT_TRUE(fmt::write(lending, fmt::format_args<S>(values...)).is_ok());
        EXPECT_EQ(lending.text, reference.text) << "limit " << limit;
    }
    // The library's fixed buffer lends its room too.
    fmt::FixedBuffer<4096> fixed;
    ASSERT_TRUE(fmt::write(fixed, fmt::format_args<S>(values...)).is_ok());
    EXPECT_EQ(std::string(fixed.as_str().data(), fixed.len()), reference.text);
}

// Every power of ten and its neighbours, the ends of each type, and random
// values of every length: the digit count is where in-place rendering can
// go wrong.
template <class T>
std::vector<T> integer_cases() {
    std::vector<T> out = {T(0), T(1), std::numeric_limits<T>::max(), std::numeric_limits<T>::min()};
    using U = std::make_unsigned_t<T>;
    for (U p = 1;; p = static_cast<U>(p * 10)) {
        for (U d : {U(0), U(1)}) {
            out.push_back(static_cast<T>(p - d));
            out.push_back(static_cast<T>(p + d));
            if constexpr (std::is_signed_v<T>) out.push_back(static_cast<T>(-static_cast<T>(p - d)));
        }
        if (p > std::numeric_limits<U>::max() / 10) break;
    }
    std::mt19937_64 rng(7);
    for (int i = 0; i < 300; ++i) {
        const unsigned shift = static_cast<unsigned>(rng() % (8 * sizeof(T)));
        out.push_back(static_cast<T>(rng() >> (64 - 8 * sizeof(T)) >> shift));
    }
    return out;
}

template <class T>
void check_integers() {
    for (T v : integer_cases<T>()) {
        SCOPED_TRACE(std::to_string(v));
        expect_same_text<"{}">(v);
        expect_same_text<"{:?}">(v);
        expect_same_text<"{:+}">(v);
        expect_same_text<"{:#}">(v);
        expect_same_text<"[{}|{:?}]">(v, v);
        expect_same_text<"{:>22}|{:<3}|{:08}">(v, v, v);
        expect_same_text<"{:x} {:#b}">(v, v);
    }
}

TEST(SpareRoom, IntegersAreTheSameTextInPlace) {
    check_integers<i8>();
    check_integers<u8>();
    check_integers<i16>();
    check_integers<u16>();
    check_integers<i32>();
    check_integers<u32>();
    check_integers<i64>();
    check_integers<u64>();
}

struct Pair {
    int a;
    str b;
};

}  // namespace

template <>
struct fmt::Impl<Pair, fmt::Debug> {
    static Result fmt(const Pair& p, Formatter& f) { return f.debug_struct("Pair").field("a", p.a).field("b", p.b).finish(); }
};

namespace {

TEST(SpareRoom, DebugStructsAndQuotedTextAreTheSameTextInPlace) {
    // Texts with nothing to escape are joined with their quotes; the others
    // take the escaping path.
    const str texts[] = {"", "x", "origin", "a b c", "tab\there", "quote\"d", "back\\slash", "it's", "\u00e9t\u00e9",
                         "\U0001F600", "line\n"};
    for (str t : texts) {
        SCOPED_TRACE(std::string(t.data(), t.len()));
        expect_same_text<"{:?}">(t);
        expect_same_text<"{:?}">(Pair{-12, t});
        expect_same_text<"{:#?}">(Pair{7, t});
        expect_same_text<"<{:?}>{:>12?}">(Pair{0, t}, t);
    }
}

// Random bit patterns and the special values, in every form the in-place
// renderers serve and in the padded forms that do not use them.
template <class F, class Bits>
void check_floats(int count) {
    std::vector<F> values = {F(0), -F(0), F(1), F(-1), F(0.1), F(1e-7), F(123456789), std::numeric_limits<F>::max(),
                             std::numeric_limits<F>::min(), std::numeric_limits<F>::denorm_min(),
                             -std::numeric_limits<F>::denorm_min(), std::numeric_limits<F>::infinity(),
                             std::numeric_limits<F>::quiet_NaN(), F(1e22), F(1e-30)};
    std::mt19937_64 rng(11);
    for (int i = 0; i < count; ++i) values.push_back(__builtin_bit_cast(F, static_cast<Bits>(rng())));
    for (int i = 0; i < count / 4; ++i) values.push_back(static_cast<F>(static_cast<double>(rng() % 100000000) / 100.0));
    for (F v : values) {
        SCOPED_TRACE(testing::Message() << static_cast<double>(v));
        expect_same_text<"{:e}">(v);
        expect_same_text<"{:E}">(v);
        expect_same_text<"{:+e}|{:e}">(v, -v);
        expect_same_text<"{}|{:?}|{:+}">(v, v, v);
        expect_same_text<"{:12e}|{:.3e}">(v, v);
    }
}

TEST(SpareRoom, FloatsAreTheSameTextInPlace) {
    check_floats<double, u64>(3000);
    check_floats<float, u32>(3000);
}

TEST(SpareRoom, FixedBufferCutsTheSameWayWhenTheNumberDoesNotFit) {
    // A number that does not fit is refused room and cut like any other
    // write: the same kept text, the same truncation, the same failure.
    for (usize cap = 0; cap <= 12; ++cap) {
        for (u64 v : {u64{0}, u64{7}, u64{12345}, u64{9876543210}}) {
            char through_room[16];
            fmt::FixedWriter lending(through_room, cap);
            const bool failed = quon::write<"ab{}">(lending, v).is_err();

            // The reference: the same text offered as one piece.
            test::StringSink text;
            ASSERT_TRUE(quon::write<"ab{}">(text, v).is_ok());
            char through_str[16];
            fmt::FixedWriter plain(through_str, cap);
            const bool plain_failed = plain.write_str(str::from_utf8_unchecked(text.text.data(), text.text.size())).is_err();
            EXPECT_EQ(failed, plain_failed) << cap << " " << v;
            EXPECT_EQ(lending.truncated(), plain.truncated()) << cap << " " << v;
            EXPECT_EQ(std::string(lending.as_str().data(), lending.len()), std::string(plain.as_str().data(), plain.len()))
                << cap << " " << v;
        }
    }
}

TEST(SpareRoom, AFormatterLendsItsOutputsRoom) {
    LendingSink sink(64);
    fmt::Formatter f(sink);
    char* room = f.reserve(3);
    ASSERT_NE(room, nullptr);
    room[0] = 'a';
    room[1] = 'b';
    f.commit(2);
    EXPECT_EQ(sink.text, "ab");
    // A sink that lends nothing: the default.
    test::StringSink plain;
    fmt::Formatter g(plain);
    EXPECT_EQ(g.reserve(1), nullptr);
}

}  // namespace
}  // namespace quon
