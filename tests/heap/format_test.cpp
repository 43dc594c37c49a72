// `format`: rendering into a new `String`, with its capacity estimate.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/fmt/fmt.hpp"
#include "heap/fmt/format.hpp"
#include "heap/string/string.hpp"

namespace quon {
namespace {

// A formatting function that always fails.
struct Failing {};

}  // namespace

template <>
struct fmt::Impl<Failing, fmt::Display> {
    static fmt::Result fmt(const Failing&, Formatter&) { return fmt::err(); }
};

namespace {

TEST(Format, RendersIntoANewString) {
    const String s = format<"{} {:?} {:>5}|{:#x}">(str("a"), str("b"), 42, 255);
    EXPECT_EQ(s, str("a \"b\"    42|0xff"));
    const String name = String::from("name");
    EXPECT_EQ(format<"<{}>">(name), str("<name>"));
    EXPECT_EQ(format<"{:?}">(name), str("\"name\""));
    EXPECT_EQ(format<"{}">(U'\U0001F600'), str("\U0001F600"));
}

TEST(Format, CapacityEstimate) {
    // The estimate; `format` itself starts at no less than 32 bytes when
    // there are arguments, and the text is the same whatever it starts with.
    EXPECT_EQ(fmt::estimated_capacity(fmt::format_args<"{}abc">(1)), 0u);
    EXPECT_EQ(format<"{}abc">(1).capacity(), 32u);
    EXPECT_EQ(fmt::estimated_capacity(fmt::format_args<"1234567{}">(1)), 14u);
    EXPECT_EQ(format<"1234567{}">(1).capacity(), 32u);
    EXPECT_EQ(format<"{}">(str("0123456789abcdef0123456789abcdef0")).capacity(), 64u);
    EXPECT_EQ(fmt::estimated_capacity(fmt::format_args<"just text">()), 9u);
    EXPECT_EQ(format<"just text">().capacity(), 9u);
    EXPECT_EQ(fmt::estimated_capacity(fmt::format_args<"{}0123456789abcdef">(1)), 32u);
    EXPECT_EQ(format<"">().capacity(), 0u);
}

// `format` of a lone placeholder takes shorter paths (digits straight into
// the new string; the argument without the template walk). Each must give
// the string the general path gives: the same text and capacity.
template <fmt::FixedString S, class T>
void expect_same_as_general(const T& v) {
    const String direct = format<S>(v);
    const String general = fmt::format(fmt::format_args<S>(v));
    EXPECT_EQ(direct, general);
    EXPECT_EQ(direct.capacity(), general.capacity());
    EXPECT_EQ(direct.len(), general.len());
}

template <class T>
void check_integer_paths() {
    std::mt19937_64 rng(3);
    std::vector<T> values = {T(0), T(1), T(9), T(10), std::numeric_limits<T>::max(), std::numeric_limits<T>::min()};
    for (int i = 0; i < 200; ++i) values.push_back(static_cast<T>(rng() >> (rng() % 64)));
    for (T v : values) {
        SCOPED_TRACE(std::to_string(v));
        expect_same_as_general<"{}">(v);
        expect_same_as_general<"{:?}">(v);
        expect_same_as_general<"{:+}">(v);
        EXPECT_EQ(std::string(format<"{}">(v).as_str().data(), format<"{}">(v).len()), std::to_string(v));
    }
}

TEST(Format, LonePlaceholderPathsMatchTheGeneralPath) {
    check_integer_paths<i8>();
    check_integer_paths<u16>();
    check_integer_paths<i32>();
    check_integer_paths<u32>();
    check_integer_paths<i64>();
    check_integer_paths<u64>();
    expect_same_as_general<"{}">(static_cast<u128>(-1));
    expect_same_as_general<"{}">(std::numeric_limits<i128>::min());
    expect_same_as_general<"{}">(str("short"));
    expect_same_as_general<"{:?}">(str("needs \"escapes\"\n"));
    expect_same_as_general<"{}">(str("0123456789abcdef0123456789abcdef0"));
    expect_same_as_general<"{}">(2.5);
    expect_same_as_general<"{:?}">(true);
}

TEST(Format, StartingCapacityIsTheEstimateRaisedToTheMinimum) {
    // The compiled form reads the capacity from the program's head; it must
    // be the estimate, raised to the minimum when there are arguments.
    auto expect_start = [](const fmt::Arguments& a) {
        usize want = fmt::estimated_capacity(a);
        if (!a.args().is_empty() && want < fmt::FORMAT_MIN_CAPACITY) want = fmt::FORMAT_MIN_CAPACITY;
        EXPECT_EQ(fmt::format(a).capacity(), want);
    };
    // Texts short enough that nothing grows.
    expect_start(fmt::format_args<"{}">(1));
    expect_start(fmt::format_args<"{}abc">(1));
    expect_start(fmt::format_args<"abc{}">(1));
    expect_start(fmt::format_args<"1234567{}">(1));
    expect_start(fmt::format_args<"12345678{}">(1));
    expect_start(fmt::format_args<"{}0123456789abcde">(1));
    expect_start(fmt::format_args<"{}0123456789abcdef">(1));
    expect_start(fmt::format_args<"{} and {} and {}: some longer text here">(1, 2, 3));
    expect_start(fmt::format_args<"just text">());
    expect_start(fmt::format_args<"">());
    expect_start(fmt::format_args<"{:>4}{:?}">(1, 2));
    // The form of lists takes the estimate itself.
    static constexpr str pieces[] = {"", "xy"};
    const int one = 1;
    const fmt::ArgumentV1 args[] = {fmt::ArgumentV1::make<fmt::Display>(one)};
    expect_start(fmt::Arguments(Slice<const str>(pieces, 2), args));
}

// `format` renders into a stage on the stack and allocates once, at the
// capacity the string would have grown to. The reference writes straight
// into a string that starts at the same capacity: text and capacity must
// agree for texts that grow the string once, several times, or run past
// the stage, written in pieces, by characters (padding, escapes) and in
// place (numbers).
fmt::Result write_direct(String& out, const fmt::Arguments& a) {
    StringWriter w(out);
    return fmt::write(w, a);
}
String direct(const fmt::Arguments& a) {
    usize start = fmt::estimated_capacity(a);
    if (!a.args().is_empty() && start < fmt::FORMAT_MIN_CAPACITY) start = fmt::FORMAT_MIN_CAPACITY;
    String out = String::with_capacity(start);
    EXPECT_TRUE(write_direct(out, a).is_ok());
    return out;
}
void expect_same_string(const String& got, const String& want, usize i) {
    EXPECT_EQ(got, want) << i;
    EXPECT_EQ(got.capacity(), want.capacity()) << i;
}

struct Labelled {
    int n;
    str label;
};

}  // namespace

template <>
struct fmt::Impl<Labelled, fmt::Debug> {
    static Result fmt(const Labelled& v, Formatter& f) {
        return f.debug_struct("Labelled").field("n", v.n).field("label", v.label).finish();
    }
};

namespace {

TEST(Format, StagedTextIsTheDirectString) {
    std::string long_text;
    for (int i = 0; long_text.size() < 700; ++i) long_text += i % 7 == 0 ? "\u00e9" : i % 11 == 0 ? "\n" : "ab";
    for (usize len = 0; len <= 700; len += len < 80 ? 1 : 7) {
        // A cut inside a character steps back to its boundary.
        usize cut = len;
        while (cut > 0 && (static_cast<u8>(long_text[cut]) & 0xC0) == 0x80) --cut;
        const str text = str::from_utf8_unchecked(long_text.data(), cut);
        expect_same_string(format<"{}">(text), direct(fmt::format_args<"{}">(text)), len);
        expect_same_string(format<"{:?}">(text), direct(fmt::format_args<"{:?}">(text)), len);
        expect_same_string(format<"<{}|{:?}>">(text, text), direct(fmt::format_args<"<{}|{:?}>">(text, text)), len);
        expect_same_string(format<"{:?}">(Labelled{static_cast<int>(len) * -997, text}),
                           direct(fmt::format_args<"{:?}">(Labelled{static_cast<int>(len) * -997, text})), len);
        expect_same_string(format<"{:#?}">(Labelled{1, text}), direct(fmt::format_args<"{:#?}">(Labelled{1, text})), len);
        // Padding is written a character at a time, a non-ASCII fill as 2 bytes.
        const usize width = len;
        expect_same_string(format<"{0:\u00e9>1$}{2}">(text, width, 42),
                           direct(fmt::format_args<"{0:\u00e9>1$}{2}">(text, width, 42)), len);
        expect_same_string(format<"{:-^1$}">(static_cast<u64>(len) * 1234567, width),
                           direct(fmt::format_args<"{:-^1$}">(static_cast<u64>(len) * 1234567, width)), len);
        expect_same_string(format<"{} {} {} {}">(len, -static_cast<i64>(len), 2.5 * static_cast<double>(len), text),
                           direct(fmt::format_args<"{} {} {} {}">(len, -static_cast<i64>(len),
                                                                  2.5 * static_cast<double>(len), text)),
                           len);
    }
}

TEST(FormatDeathTest, AFailingFormatterPanics) {
    EXPECT_DEATH((void)format<"x{}">(Failing{}),
                 "panicked at 'a formatting trait implementation returned an error: Error'");
    // The same through the path of a lone placeholder.
    EXPECT_DEATH((void)format<"{}">(Failing{}),
                 "panicked at 'a formatting trait implementation returned an error: Error'");
    static constexpr str no_pieces[] = {""};
    (void)no_pieces;
    const int one = 1;
    const fmt::ArgumentV1 args[] = {fmt::ArgumentV1::make<fmt::Display>(one)};
    EXPECT_DEATH((void)fmt::format(fmt::Arguments(Slice<const str>(), args)),
                 "panicked at 'index out of bounds: the len is 0 but the index is 0'");
}

}  // namespace
}  // namespace quon
