// The formatting engine, the padding routines and the template front end.
#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "support/panic_capture.hpp"
#include "support/string_sink.hpp"

namespace quon::fmt {
namespace {

using test::render;
using test::StringSink;

std::string run(const Arguments& a) {
    StringSink s;
    if (write(s, a).is_err()) return "<err>";
    return s.text;
}

TEST(Engine, PiecesAndArgumentsPairUp) {
    static constexpr str none[] = {"x"};
    EXPECT_EQ(run(Arguments(Slice<const str>(), Slice<const ArgumentV1>())), "");
    (void)none;
    const int x = 7;
    static constexpr str abc[] = {"a", "b", "c"};
    const ArgumentV1 one[] = {ArgumentV1::make<Display>(x)};
    EXPECT_EQ(run(Arguments(abc, one)), "a7b");  // 'c' is not written
    static constexpr str single[] = {"p"};
    const ArgumentV1 three[] = {ArgumentV1::make<Display>(x), ArgumentV1::make<Display>(x),
                                ArgumentV1::make<Display>(x)};
    EXPECT_EQ(run(Arguments(single, three)), "p7");
}

TEST(Engine, WidthFromNonCountArgumentActsAsAbsent) {
    const usize five = 5;
    const str text = "ab";
    static constexpr str pieces[] = {"[", "]"};
    const ArgumentV1 args[] = {ArgumentV1::make<Display>(text), ArgumentV1::make<Display>(five),
                               ArgumentV1::from_usize(five)};
    ArgumentSpec spec{0, U' ', AlignSpec::Right, 0, CountSpec::unset(), CountSpec::from_argument(1)};
    EXPECT_EQ(run(Arguments(pieces, Slice<const ArgumentSpec>(&spec, 1), args)), "[ab]");
    spec.width = CountSpec::from_argument(2);
    EXPECT_EQ(run(Arguments(pieces, Slice<const ArgumentSpec>(&spec, 1), args)), "[   ab]");
}

TEST(Pad, TableOfCases) {
    EXPECT_EQ((render<"{:*^6}">(str("ab"))), "**ab**");
    EXPECT_EQ((render<"{:*^6}">(str("abc"))), "*abc**");
    EXPECT_EQ((render<"{:.2}">(str("héllo"))), "hé");
    EXPECT_EQ((render<"{:>5}|">(str("é"))), "    é|");
    EXPECT_EQ((render<"{:5}|">(str("ab"))), "ab   |");
    EXPECT_EQ((render<"{:-<4.1}|">(str("xyz"))), "x---|");
    EXPECT_EQ((render<"{:é>3}">(str("a"))), "ééa");
    EXPECT_EQ((render<"{:.0}|{:.0}|">(U'x', U'y')), "||");
    EXPECT_EQ((render<"{}{:3}|">(U'é', U'z')), "éz  |");
    EXPECT_EQ((render<"{:>6}">(true)), "  true");
}

TEST(PadIntegral, SignPrefixAndZeroPadding) {
    auto pad = [](u32 flags, char32_t fill, AlignSpec align) {
        StringSink s;
        Formatter f(s);
        f.set_flags(flags);
        f.set_fill(fill);
        f.set_align(align);
        f.set_width(Some(usize{8}));
        (void)f.pad_integral(false, "0x", "1f");
        return s.text;
    };
    const u32 alt = 1u << Alternate, zero = 1u << SignAwareZeroPad;
    EXPECT_EQ(pad(alt | zero, U' ', AlignSpec::Unknown), "-0x0001f");
    EXPECT_EQ(pad(alt | zero, U'_', AlignSpec::Left), "-0x0001f");
    EXPECT_EQ(pad(alt, U'_', AlignSpec::Unknown), "___-0x1f");
    EXPECT_EQ(pad(alt, U'_', AlignSpec::Left), "-0x1f___");
    EXPECT_EQ((render<"{:+}|{:+}|{}">(5, -5, -5)), "+5|-5|-5");
    EXPECT_EQ((render<"{:#06x}|{:<#6x}|">(255, 255)), "0x00ff|0xff  |");
}

TEST(PadFormattedParts, ZeroRunsAndLocalWidth) {
    StringSink s;
    Formatter f(s);
    const Part zeros[] = {Part::zero(130)};
    ASSERT_TRUE(f.write_formatted_parts(Formatted{"", zeros}).is_ok());
    EXPECT_EQ(s.text, std::string(130, '0'));

    // Under sign-aware zero padding the sign comes first and the width shrinks
    // for this call only.
    StringSink t;
    Formatter g(t);
    g.set_flags(1u << SignAwareZeroPad);
    g.set_width(Some(usize{7}));
    const u8 digits[] = {'1', '.', '5'};
    const Part parts[] = {Part::copy(digits, 3), Part::num(42)};
    ASSERT_TRUE(g.pad_formatted_parts(Formatted{"-", parts}).is_ok());
    EXPECT_EQ(t.text, "-01.542");
    EXPECT_EQ(g.width().unwrap(), 7u);
    EXPECT_EQ(g.fill(), U' ');
}

TEST(FrontEnd, TemplatesCompileToTheExpectedText) {
    EXPECT_EQ((render<"">()), "");
    EXPECT_EQ((render<"plain">()), "plain");
    EXPECT_EQ((render<"{{}}{}{{">(1)), "{}1{");
    EXPECT_EQ((render<"{1} {0} {1}">(1, 2)), "2 1 2");
    EXPECT_EQ((render<"{:1$}|">(7, usize{4})), "   7|");
    EXPECT_EQ((render<"{:.*}|">(usize{2}, str("abcdef"))), "ab|");
    EXPECT_EQ((render<"{:.1$}|{}">(str("abcdef"), 3)), "abc|3");
    EXPECT_EQ((render<"{:x} {:X} {:o} {:b} {:#b}">(255, 255, 8, 5, 5)), "ff FF 10 101 0b101");
    EXPECT_EQ((render<"{:x?} {:X?} {:#x?} {:?}">(255, 255, 255, 255)), "ff FF 0xff 255");
}

bool has_specs(const Arguments& a) { return (tmpl::program_flags(a.program()) & tmpl::HasSpecs) != 0; }

TEST(FrontEnd, DefaultArgumentsInOrderUseTheFormWithoutSpecs) {
    EXPECT_FALSE(has_specs(format_args<"a{}b{}">(1, 2)));
    EXPECT_EQ(format_args<"a{}b{}">(1, 2).get().piece_count(), 2u);
    EXPECT_FALSE(has_specs(format_args<"{:?}{}c">(1, 2)));
    EXPECT_TRUE(has_specs(format_args<"{1}{0}">(1, 2)));
    EXPECT_TRUE(has_specs(format_args<"{:3}">(1)));
    EXPECT_TRUE(has_specs(format_args<"{0}{0}">(1)));
    EXPECT_TRUE(has_specs(format_args<"{:x?}">(1)));
}

// Records how each piece reached the sink.
class CallLog final : public Write {
public:
    Result write_str(str s) override {
        log += "s(" + std::string(s.data(), s.len()) + ")";
        return ok();
    }
    Result write_char(char32_t c) override {
        log += "c(" + std::string(1, static_cast<char>(c)) + ")";
        return ok();
    }
    std::string log;
};

TEST(BasicTypes, FormattingFunctions) {
    CallLog plain;
    ASSERT_TRUE(write(plain, format_args<"{}">(U'x')).is_ok());
    // The empty piece before `{}` is never written; no width or precision:
    // straight to write_char.
    EXPECT_EQ(plain.log, "c(x)");
    CallLog padded;
    ASSERT_TRUE(write(padded, format_args<"{:>2}">(U'x')).is_ok());
    EXPECT_EQ(padded.log, "c( )s(x)");  // fill through write_char, text through write_str
    CallLog pieces;
    ASSERT_TRUE(write(pieces, format_args<"a{}{}b">(U'x', U'y')).is_ok());
    EXPECT_EQ(pieces.log, "s(a)c(x)c(y)s(b)");

    EXPECT_EQ((render<"{:?}|{}|{:?}|{:?}|{:?}">(Unit{}, Error{}, Error{}, Alignment::Center, BorrowedPlaceholder{})),
              "()|an error occurred when formatting an argument|Error|Center|<borrowed>");
    EXPECT_EQ((render<"{:>8?}|{:>4?}">(Unit{}, Alignment::Left)), "      ()|Left");  // Alignment is not padded
    // A nested template ignores the outer width and alignment.
    EXPECT_EQ((render<"[{:>10}]">(format_args<"{}-{}">(1, 2).get())), "[1-2]");
    int x = 0;
    const std::string p = render<"{:p}">(&x);
    EXPECT_EQ(p.substr(0, 2), "0x");
    EXPECT_EQ(std::stoull(p.substr(2), nullptr, 16), reinterpret_cast<std::uintptr_t>(&x));
}

TEST(CharCount, CountsScalarValuesAcrossWordBoundaries) {
    EXPECT_EQ(char_count(""), 0u);
    EXPECT_EQ(char_count("abcdefghijk"), 11u);
    EXPECT_EQ(char_count("ééééééé"), 7u);
    EXPECT_EQ(char_count("a\xF0\x9F\x98\x80" "bcdefgh\xE2\x82\xAC"), 10u);
}

}  // namespace
}  // namespace quon::fmt
