// The formatting engine, the padding routines and the template front end.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/fmt/fmt.hpp"
#include "support/panic_capture.hpp"
#include "support/string_sink.hpp"

namespace quon::fmt {
namespace {

using test::render;
using test::StringSink;

// Checks the formatting engine at several levels: Arguments built by hand from pieces, specs and
// arguments, a Formatter driven directly, and templates compiled from string literals. Results are
// mostly compared as whole text, through render or through run, which turns a write error into
// `<err>` so that it shows up as a mismatch. as_lists rebuilds a compiled template as hand-built
// lists and runs it again, so the two forms check each other. CallLog records the sink calls
// themselves, for cases where the text alone can't tell which path was taken.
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
    // Pieces and arguments alternate, piece first: `a`, then 7, then `b` as the one piece allowed
    // after the last argument.
    EXPECT_EQ(run(Arguments(abc, one)), "a7b");  // 'c' is not written
    static constexpr str single[] = {"p"};
    const ArgumentV1 three[] = {ArgumentV1::make<Display>(x), ArgumentV1::make<Display>(x),
                                ArgumentV1::make<Display>(x)};
    // Surplus arguments are dropped too: the single piece is followed by one argument and the
    // other two are ignored.
    EXPECT_EQ(run(Arguments(single, three)), "p7");
}

TEST(Engine, WidthFromNonCountArgumentActsAsAbsent) {
    const usize five = 5;
    const str text = "ab";
    static constexpr str pieces[] = {"[", "]"};
    // Arguments 1 and 2 hold the same number, but only the one made by from_usize can serve as a
    // width; the other is an argument for printing.
    const ArgumentV1 args[] = {ArgumentV1::make<Display>(text), ArgumentV1::make<Display>(five),
                               ArgumentV1::from_usize(five)};
    // The order is argument position, fill, alignment, flags, precision, width. The index in
    // from_argument counts from zero in the argument list.
    ArgumentSpec spec{0, U' ', AlignSpec::Right, 0, CountSpec::unset(), CountSpec::from_argument(1)};
    EXPECT_EQ(run(Arguments(pieces, Slice<const ArgumentSpec>(&spec, 1), args)), "[ab]");
    spec.width = CountSpec::from_argument(2);
    // Width 5 less the two characters of `ab` leaves three spaces, all on the left because the
    // alignment is Right.
    EXPECT_EQ(run(Arguments(pieces, Slice<const ArgumentSpec>(&spec, 1), args)), "[   ab]");
}

TEST(Pad, TableOfCases) {
    EXPECT_EQ((render<"{:*^6}">(str("ab"))), "**ab**");
    // Three fill characters can't be split evenly, so the left side gets the smaller half, one,
    // and the right side two.
    EXPECT_EQ((render<"{:*^6}">(str("abc"))), "*abc**");
    // Precision counts characters, not bytes: `é` takes two bytes in UTF-8, so the two characters
    // kept here are three bytes.
    EXPECT_EQ((render<"{:.2}">(str("héllo"))), "hé");
    EXPECT_EQ((render<"{:>5}|">(str("é"))), "    é|");
    EXPECT_EQ((render<"{:5}|">(str("ab"))), "ab   |");
    // Precision cuts before width pads: `xyz` becomes `x`, then three dashes bring it to 4.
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
    // The flag names are bit positions, so each has to be shifted into a mask.
    const u32 alt = 1u << Alternate, zero = 1u << SignAwareZeroPad;
    // `-0x1f` has five characters, so three zeros reach width 8. They go between prefix and
    // digits, where they don't change the number.
    EXPECT_EQ(pad(alt | zero, U' ', AlignSpec::Unknown), "-0x0001f");
    // Zero padding overrides the requested fill and alignment, so the text is the same as above.
    EXPECT_EQ(pad(alt | zero, U'_', AlignSpec::Left), "-0x0001f");
    // With no alignment given, a number goes to the right, whereas text goes to the left.
    EXPECT_EQ(pad(alt, U'_', AlignSpec::Unknown), "___-0x1f");
    EXPECT_EQ(pad(alt, U'_', AlignSpec::Left), "-0x1f___");
    EXPECT_EQ((render<"{:+}|{:+}|{}">(5, -5, -5)), "+5|-5|-5");
    // The prefix counts towards the width: `0xff` is four characters, so both forms add two more,
    // zeros after the prefix or spaces at the end.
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
    // The parts `1.5` and `42` make five characters and the sign a sixth, so one zero fills the
    // width of 7.
    EXPECT_EQ(t.text, "-01.542");
    // The formatter must come back with the caller's width and fill, or the next value written
    // through it would be padded wrongly.
    EXPECT_EQ(g.width().unwrap(), 7u);
    EXPECT_EQ(g.fill(), U' ');
}

TEST(FrontEnd, TemplatesCompileToTheExpectedText) {
    EXPECT_EQ((render<"">()), "");
    EXPECT_EQ((render<"plain">()), "plain");
    EXPECT_EQ((render<"{{}}{}{{">(1)), "{}1{");
    EXPECT_EQ((render<"{1} {0} {1}">(1, 2)), "2 1 2");
    EXPECT_EQ((render<"{:1$}|">(7, usize{4})), "   7|");
    // `.*` takes two arguments in a row, first the precision and then the value.
    EXPECT_EQ((render<"{:.*}|">(usize{2}, str("abcdef"))), "ab|");
    // Naming argument 1 as the precision does not advance the implicit position, so the following
    // `{}` prints that same argument.
    EXPECT_EQ((render<"{:.1$}|{}">(str("abcdef"), 3)), "abc|3");
    EXPECT_EQ((render<"{:x} {:X} {:o} {:b} {:#b}">(255, 255, 8, 5, 5)), "ff FF 10 101 0b101");
    EXPECT_EQ((render<"{:x?} {:X?} {:#x?} {:?}">(255, 255, 255, 255)), "ff FF 0xff 255");
}

bool has_specs(const Arguments& a) { return (tmpl::program_flags(a.program()) & tmpl::HasSpecs) != 0; }

// The short form requires that each placeholder takes the next argument with default settings. A
// bare `{:?}` still qualifies, while reordering, reuse, a width or the `x?` flag needs specs.
TEST(FrontEnd, DefaultArgumentsInOrderUseTheFormWithoutSpecs) {
    EXPECT_FALSE(has_specs(format_args<"a{}b{}">(1, 2)));
    EXPECT_EQ(format_args<"a{}b{}">(1, 2).get().piece_count(), 2u);
    EXPECT_FALSE(has_specs(format_args<"{:?}{}c">(1, 2)));
    EXPECT_TRUE(has_specs(format_args<"{1}{0}">(1, 2)));
    EXPECT_TRUE(has_specs(format_args<"{:3}">(1)));
    EXPECT_TRUE(has_specs(format_args<"{0}{0}">(1)));
    EXPECT_TRUE(has_specs(format_args<"{:x?}">(1)));
}

// The same parse as the three lists of the hand-built form: the pieces, the
// specs (when the template needs them) and the compiled pack's own
// arguments. Both forms must write the same text.
template <FixedString S>
std::string as_lists(const Arguments& compiled) {
    const auto& l = tmpl::Compiled<S>::layout;
    std::vector<str> pieces;
    std::vector<ArgumentSpec> specs;
    // The literal text of all pieces lies end to end in l.text, and this is the offset of the next
    // piece. For `a{}b{}c` the pieces start at 0 and 1 and the tail at 2.
    usize at = 0;
    auto count = [](CountSpec::Tag tag, usize value) {
        return tag == CountSpec::Tag::Literal        ? CountSpec::literal(value)
               : tag == CountSpec::Tag::FromArgument ? CountSpec::from_argument(value)
                                                     : CountSpec::unset();
    };
    for (usize k = 0; k < l.placeholder_count; ++k) {
        const tmpl::Placeholder& ph = l.placeholders[k];
        // An empty piece is added as well, because piece k has to stand before placeholder k;
        // skipping it would shift each later pair.
        pieces.push_back(str::from_utf8_unchecked(l.text + at, ph.piece_len));
        at += ph.piece_len;
        specs.push_back(ArgumentSpec{ph.slot, ph.fill, ph.align, ph.flags, count(ph.precision_tag, ph.precision),
                                     count(ph.width_tag, ph.width)});
    }
    // A template without placeholders is all tail, and the empty template yields no piece at all.
    if (l.tail_len > 0) pieces.push_back(str::from_utf8_unchecked(l.text + at, l.tail_len));
    const Slice<const str> p(pieces.data(), pieces.size());
    // The specs are collected either way but passed only when the compiled form needs them, so
    // both runs use the same kind of program.
    if (!l.needs_specs) return run(Arguments(p, compiled.args()));
    return run(Arguments(p, Slice<const ArgumentSpec>(specs.data(), specs.size()), compiled.args()));
}

template <FixedString S, class... Ts>
void expect_both_forms(const std::string& expected, const Ts&... values) {
    // Both forms are held to a written-out text, since comparing them only with each other would
    // miss an error they share. Each pack is made inside the expression that uses it.
    EXPECT_EQ(run(format_args<S>(values...)), expected) << S.chars;
    EXPECT_EQ(as_lists<S>(format_args<S>(values...)), expected) << S.chars;
}

TEST(FrontEnd, CompiledProgramsWriteWhatTheirListsWrite) {
    expect_both_forms<"">("");
    expect_both_forms<"just text">("just text");
    expect_both_forms<"{}{}{}">("123", 1, 2, 3);
    expect_both_forms<"{{{}}}">("{5}", 5);
    expect_both_forms<"a{}b{}c">("a1b2c", 1, 2);
    expect_both_forms<"{0} {0:x} {0:?} {0:#b}">("5 5 5 0b101", 5);
    // Settings of one placeholder never leak into the next.
    expect_both_forms<"{:>5}|{}|{:<3}|{:+}|{}">("    1|2|3  |+4|5", 1, 2, 3, 4, 5);
    expect_both_forms<"{:*^8.2}|{:>5}|{}">("***ab***|ghijk|lmnop", str("abcdef"), str("ghijk"), str("lmnop"));
    // Placeholders with the same settings share one settings entry.
    expect_both_forms<"{:>3}{:>3}{:<3}{:>3}">("  1  23    4", 1, 2, 3, 4);
    // Argument 0 serves only as the width, so it is never printed.
    expect_both_forms<"{1:>0$}|">("   7|", usize{4}, 7);
    // Argument 0 is both value and width here: 3 printed in three columns.
    expect_both_forms<"{:0$}|">("  3|", usize{3});
    // The width reads argument 1 without using it up, so `.*` then takes 1 as its precision and 2
    // as its value, which leaves 3 for the last placeholder.
    expect_both_forms<"{:1$}|{:.*}|{}">("  7|xyz|end", 7, usize{3}, str("xyzw"), str("end"));
    expect_both_forms<"{:.1$}|{2:>1$}|">("abcd|   x|", str("abcdef"), 4, str("x"));
    expect_both_forms<"{:é^5}|{:-<4.1}|">("ééxéé|x---|", str("x"), str("xyz"));
    expect_both_forms<"{:#x?} {:X?} {:#010b}">("0xff FF 0b00000101", 255, 255, 5);
    // The three spaces are the literal one plus two of padding, since `+1.23e-4` has eight
    // characters and the width is ten.
    expect_both_forms<"{:e} {:>+10.2e}">("1.2345e3   +1.23e-4", 1234.5, 0.000123);
}

TEST(FrontEnd, CompiledPiecesAndCounts) {
    const auto pieces_of = [](const Arguments& a) {
        std::vector<std::string> out;
        for (usize k = 0; k < a.piece_count(); ++k) out.emplace_back(a.piece(k).data(), a.piece(k).len());
        return out;
    };
    const int x = 1;
    EXPECT_EQ(pieces_of(format_args<"">()), std::vector<std::string>{});
    EXPECT_EQ(pieces_of(format_args<"plain">()), std::vector<std::string>{"plain"});
    // A placeholder at the start gives an empty first piece, but a placeholder at the end adds no
    // empty last one.
    EXPECT_EQ(pieces_of(format_args<"{}x">(x)), (std::vector<std::string>{"", "x"}));
    EXPECT_EQ(pieces_of(format_args<"a{}b{}">(x, x)), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pieces_of(format_args<"{{}}{}{{">(x)), (std::vector<std::string>{"{}", "{"}));
    EXPECT_EQ(format_args<"ab{}cde{}f">(x, x).get().literal_len(), 6u);
    // The entries are argument 0 as Display, argument 0 as hex, and argument 1 as a count; the
    // third placeholder reuses the first entry.
    EXPECT_EQ(format_args<"{0}{0:x}{:1$}">(x, usize{2}).get().args().len(), 3u);
    EXPECT_TRUE(format_args<"just text">().get().as_str() == Some(str("just text")));
    EXPECT_TRUE(format_args<"{}">(x).get().as_str().is_none());
    EXPECT_PANIC((void)format_args<"a{}b">(x).get().piece(2), "index out of bounds: the len is 2 but the index is 2");
}

TEST(FrontEnd, WideProgramsKeepLiteralsBeyondThirtyTwoBits) {
    const auto wide = [](const Arguments& a) { return (tmpl::program_flags(a.program()) & tmpl::Wide) != 0; };
    // 4294967295 is the largest value that fits in 32 bits, so the next number up is the first
    // that needs the wide form.
    EXPECT_FALSE(wide(format_args<"{:.4294967295}">(str("abc"))));
    EXPECT_TRUE(wide(format_args<"{:.4294967296}">(str("abc"))));
    // The small counts after the wide one must still be read correctly from the same program.
    expect_both_forms<"[{:.4294967296}|{:.2}|{:>4}]">("[abc|xy|   7]", str("abc"), str("xyz"), 7);
    EXPECT_EQ(format_args<"a{:.4294967296}bc">(str("x")).get().literal_len(), 3u);
}

TEST(FrontEnd, AnArgumentsCopyWritesTheSameText) {
    const int x = 42;
    const std::string direct = run(format_args<"<{:>4}>">(x));
    // The lambda takes its parameter by value, so run reads a copy. The temporaries behind the
    // pack live to the end of this full expression, which covers the call.
    const std::string copied = [](Arguments copy) { return run(copy); }(format_args<"<{:>4}>">(x));
    EXPECT_EQ(direct, "<  42>");
    EXPECT_EQ(copied, direct);
}

// A pack moved into the call that formats it, whose values all outlive it:
// the one way to use a pack held in a variable.
TEST(FrontEnd, AMovedPackOfLvaluesFormats) {
    const int x = 3;
    const str s = "three";
    auto pack = format_args<"{} is {}">(x, s);
    EXPECT_EQ(run(std::move(pack)), "3 is three");
}

// Values made in the expression live until the whole call is done.
TEST(FrontEnd, TemporariesLiveForTheWholeCall) {
    struct Owned {
        char text[16];
    };
    const auto owned = [](const char* t) {
        Owned o{};
        // Stops before the terminator; the zeroed array supplies it, so the input must be shorter
        // than 16 characters.
        for (usize i = 0; t[i] != 0; ++i) o.text[i] = t[i];
        return o;
    };
    // The str points into the array of a temporary Owned, which is destroyed only at the end of
    // this full expression, after run has returned.
    EXPECT_EQ(run(format_args<"{} {}">(str::from_c_str(owned("temporary").text), 3.5 * 2)), "temporary 7");
}

// Records how each piece reached the sink.
class CallLog final : public Write {
public:
    Result write_str(str s) override {
        log += "s(" + std::string(s.data(), s.len()) + ")";
        return ok();
    }
    Result write_char(char32_t c) override {
        // The cast keeps one byte, so the log is readable only for ASCII characters, which is what
        // these tests send.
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
    // The empty piece between the two placeholders causes no call.
    EXPECT_EQ(pieces.log, "s(a)c(x)c(y)s(b)");

    EXPECT_EQ((render<"{:?}|{}|{:?}|{:?}|{:?}">(Unit{}, Error{}, Error{}, Alignment::Center, BorrowedPlaceholder{})),
              "()|an error occurred when formatting an argument|Error|Center|<borrowed>");
    EXPECT_EQ((render<"{:>8?}|{:>4?}">(Unit{}, Alignment::Left)), "      ()|Left");  // Alignment is not padded
    // A nested template ignores the outer width and alignment.
    EXPECT_EQ((render<"[{:>10}]">(format_args<"{}-{}">(1, 2).get())), "[1-2]");
    int x = 0;
    const std::string p = render<"{:p}">(&x);
    EXPECT_EQ(p.substr(0, 2), "0x");
    // The address differs from run to run, so it is parsed back from hex and compared as a number.
    EXPECT_EQ(std::stoull(p.substr(2), nullptr, 16), reinterpret_cast<std::uintptr_t>(&x));
}

TEST(CharCount, CountsScalarValuesAcrossWordBoundaries) {
    EXPECT_EQ(char_count(""), 0u);
    EXPECT_EQ(char_count("abcdefghijk"), 11u);
    EXPECT_EQ(char_count("ééééééé"), 7u);
    // One letter, a four-byte character, seven letters and a three-byte character make ten. The
    // literal is split because the hex escape would otherwise take in the `b` and the letters
    // after it as digits.
    EXPECT_EQ(char_count("a\xF0\x9F\x98\x80" "bcdefgh\xE2\x82\xAC"), 10u);
}

}  // namespace
}  // namespace quon::fmt
