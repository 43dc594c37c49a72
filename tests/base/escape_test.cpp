// Character, byte and string escapes, the printable test, and the Debug forms
// of characters and text.
#include <gtest/gtest.h>

#include <string>

#include "base/ascii/escape_default.hpp"
#include "base/chars/escape.hpp"
#include "base/chars/printable.hpp"
#include "base/str/escape.hpp"
#include "support/string_sink.hpp"

#include "base/chars/printable_tables.inc"

namespace {

using namespace quon;

// Wraps an expected value so that it compares directly with what an iterator returns. The type
// comes from the argument: opt(U'e') holds a char32_t and opt(u8{'b'}) a byte.
template <class T>
Option<T> opt(T value) {
    return Some(value);
}

// Drains an escape iterator into UTF-8, checking at every step that `len`
// and `size_hint` give the exact remaining length and that Display writes
// exactly what is still to come.
template <class It>
std::string drain(It it) {
    // The iterator is a copy, so the caller's stays where it was. Rendering does not advance it
    // either, which makes this first text the reference for each later step.
    std::string all = test::render<"{}">(it);
    std::string out;
    for (;;) {
        // Read before next, so at the end it must be zero and before that it must not be.
        const usize left = it.len();
        EXPECT_EQ(it.size_hint(), iter::exact_size(left));
        // Both strings count bytes, so the offset is right after characters of several bytes too.
        // When all is written, the offset equals the size and substr gives an empty text.
        EXPECT_EQ(test::render<"{}">(it), all.substr(out.size()));
        Option<char32_t> c = it.next();
        if (c.is_none()) {
            EXPECT_EQ(left, 0u);
            break;
        }
        EXPECT_GT(left, 0u);
        // Four bytes hold the longest UTF-8 form, and encode_utf8 returns how many of them to
        // append.
        char buf[4];
        out.append(buf, fmt::encode_utf8(c.value(), buf));
    }
    // An exhausted iterator must keep returning none.
    EXPECT_TRUE(it.next().is_none());
    EXPECT_EQ(out, all);
    return out;
}

TEST(Printable, EdgeCases) {
    // The combining mark U+0300 and the variation selector U+E0100 count as printable here. That
    // they extend the previous character is a separate question, which the debug escape asks in
    // addition.
    for (char32_t c : {U' ', U'\uFFFD', U'\U0001F600', U'\u0300', U'\U000E0100', U'\U00030000', U'~', U'a'})
        EXPECT_TRUE(chars::is_printable(c)) << std::hex << static_cast<u32>(c);
    // Plain integers are used because a surrogate such as 0xD800 can't be written as a character
    // literal. The list also holds controls, invisible characters, unassigned values and private
    // use.
    for (u32 c : {0x0u, 0x1Fu, 0x7Fu, 0x85u, 0xA0u, 0xADu, 0x378u, 0x200Bu, 0x2028u, 0xFEFFu, 0xE000u, 0xFFFFu,
                  0xE0001u, 0xE01F0u, 0x10FFFFu, 0xD800u})
        EXPECT_FALSE(chars::is_printable(static_cast<char32_t>(c))) << std::hex << c;
}

TEST(Printable, TableShapes) {
    using namespace chars::printable_tables;
    EXPECT_EQ(std::size(PRINTABLE_SINGLETONS_UPPER_0), 41u);
    EXPECT_EQ(std::size(PRINTABLE_SINGLETONS_LOWER_0), 290u);
    EXPECT_EQ(std::size(PRINTABLE_RANGES_0), 309u);
    EXPECT_EQ(std::size(PRINTABLE_SINGLETONS_UPPER_1), 38u);
    EXPECT_EQ(std::size(PRINTABLE_SINGLETONS_LOWER_1), 175u);
    EXPECT_EQ(std::size(PRINTABLE_RANGES_1), 419u);
    // The last range ends at 0xE00FF, just before U+E0100, which the test above expects to be
    // printable, while U+E0001 lies inside it and is not.
    const u32 beyond[][2] = {{0x2A6DE, 0x2A6FF}, {0x2B735, 0x2B73F}, {0x2B81E, 0x2B81F}, {0x2CEA2, 0x2CEAF},
                             {0x2EBE1, 0x2F7FF}, {0x2FA1E, 0x2FFFF}, {0x3134B, 0xE00FF}};
    // Must stop the test on a mismatch, since the loop indexes both tables by the same count.
    ASSERT_EQ(std::size(NOT_PRINTABLE_BEYOND_PLANE_1), std::size(beyond));
    for (usize i = 0; i < std::size(beyond); ++i) {
        EXPECT_EQ(NOT_PRINTABLE_BEYOND_PLANE_1[i][0], beyond[i][0]);
        EXPECT_EQ(NOT_PRINTABLE_BEYOND_PLANE_1[i][1], beyond[i][1]);
    }
    EXPECT_EQ(PRINTABLE_END, 0xE01F0u);
}

TEST(CharEscape, Sequences) {
    struct Case {
        const char* form;
        char32_t c;
        std::string expected;
    };
    // The same character can differ by form: U+00E9 is escaped by default but kept by debug, and
    // the letter a is escaped only by unicode.
    const Case cases[] = {
        {"unicode", 0x0, "\\u{0}"},
        {"unicode", 0xA0, "\\u{a0}"},
        {"unicode", 0x1F600, "\\u{1f600}"},
        {"unicode", 0x10FFFF, "\\u{10ffff}"},
        {"unicode", U'a', "\\u{61}"},
        {"default", 0xE9, "\\u{e9}"},
        {"default", U'\'', "\\'"},
        {"default", U'"', "\\\""},
        {"default", U'\\', "\\\\"},
        {"default", U'a', "a"},
        {"default", U'\t', "\\t"},
        {"default", U'\n', "\\n"},
        {"default", U'\r', "\\r"},
        {"default", 0x7F, "\\u{7f}"},
        {"default", 0x0, "\\u{0}"},
        {"debug", U'\'', "\\'"},
        {"debug", U'"', "\\\""},
        {"debug", U'\t', "\\t"},
        {"debug", 0xE9, "\u00e9"},
        {"debug", 0xA0, "\\u{a0}"},
        {"debug", 0x301, "\\u{301}"},  // grapheme-extending, though printable
        {"debug", 0x378, "\\u{378}"},  // unassigned
        {"debug", 0x1F600, "\U0001F600"},
        {"debug", 0xE0100, "\\u{e0100}"},  // a variation selector extends graphemes
        {"debug", 0x0, "\\u{0}"},
    };
    for (const Case& c : cases) {
        const std::string form = c.form;
        // Each form has its own iterator type, so the choice is made around drain and only the
        // resulting strings meet. Any form other than the first two runs as debug.
        const std::string got = form == "unicode"   ? drain(chars::escape_unicode(c.c))
                                : form == "default" ? drain(chars::escape_default(c.c))
                                                    : drain(chars::escape_debug(c.c));
        EXPECT_EQ(got, c.expected) << form << " of U+" << std::hex << static_cast<u32>(c.c);
    }
    // The backslash, the u and the two braces make four characters, plus the hex digits without
    // leading zeros. Zero still has one digit, giving 5, and 1f600 has five, giving 9.
    EXPECT_EQ(chars::escape_unicode(0).len(), 5u);
    EXPECT_EQ(chars::escape_unicode(0x1F600).len(), 9u);
}

TEST(CharEscape, UnicodeStatesAndLength) {
    chars::EscapeUnicode e = chars::escape_unicode(0x1F600);
    EXPECT_EQ(e.state(), chars::EscapeUnicodeState::Backslash);
    // The index counts down from the most significant digit to 0, so five digits start at 4.
    EXPECT_EQ(e.hex_digit_idx(), 4u);
    // The state names the character to be written next. After the opening brace, Value is seen
    // five times, once for each digit of 1f600 still to come, and the ninth step writes the
    // closing brace and leaves Done.
    const chars::EscapeUnicodeState states[] = {
        chars::EscapeUnicodeState::Type,  chars::EscapeUnicodeState::LeftBrace,  chars::EscapeUnicodeState::Value,
        chars::EscapeUnicodeState::Value, chars::EscapeUnicodeState::Value,      chars::EscapeUnicodeState::Value,
        chars::EscapeUnicodeState::Value, chars::EscapeUnicodeState::RightBrace, chars::EscapeUnicodeState::Done};
    for (chars::EscapeUnicodeState s : states) {
        (void)e.next();
        EXPECT_EQ(e.state(), s);
    }
    // The index stops at 0 with the last digit, so only the state tells that digit apart from the
    // end.
    EXPECT_EQ(e.hex_digit_idx(), 0u);
    EXPECT_TRUE(e.last().is_none());
    // Values beyond the code space still fit their twelve characters.
    EXPECT_EQ(drain(chars::escape_unicode(static_cast<char32_t>(0xFFFFFFFF))), "\\u{ffffffff}");
}

TEST(CharEscape, NthAndLast) {
    chars::EscapeUnicode u = chars::escape_unicode(0xE9);  // \u{e9}
    // last looks at the end without consuming, while nth consumes everything up to and including
    // its result. Here nth(3) skips the backslash, u and brace to return e, then nth(0) returns 9
    // and leaves the closing brace.
    EXPECT_EQ(u.last(), opt(U'}'));
    EXPECT_EQ(u.nth(3), opt(U'e'));
    EXPECT_EQ(u.nth(0), opt(U'9'));
    EXPECT_EQ(u.len(), 1u);
    // Asking past the end returns none and also uses up what was left, so the length falls from 1
    // to 0.
    EXPECT_TRUE(u.nth(1).is_none());
    EXPECT_EQ(u.len(), 0u);

    chars::EscapeDefault d = chars::escape_default(U'\'');
    EXPECT_EQ(d.last(), opt(U'\''));
    EXPECT_EQ(d.nth(1), opt(U'\''));
    EXPECT_TRUE(d.next().is_none());
    d = chars::escape_default(U'"');
    // The escaped quote is two characters, so index 2 is just past the end and empties the
    // iterator.
    EXPECT_TRUE(d.nth(2).is_none());
    EXPECT_EQ(d.len(), 0u);
    EXPECT_TRUE(d.last().is_none());

    chars::EscapeDebug g = chars::escape_debug(U'x');
    EXPECT_EQ(g.last(), opt(U'x'));
    EXPECT_EQ(g.nth(0), opt(U'x'));
    EXPECT_TRUE(g.nth(0).is_none());
}

TEST(AsciiEscape, Bytes) {
    struct Case {
        u8 byte;
        std::string expected;
    };
    // Bytes outside printable ASCII take exactly two hex digits, so 0x00 gives four characters.
    // There is no check for UTF-8, so 0x80 and 0xFF are escaped like controls.
    const Case cases[] = {{0x00, "\\x00"}, {0x7F, "\\x7f"}, {0xFF, "\\xff"}, {0x80, "\\x80"}, {0x1F, "\\x1f"},
                          {'\t', "\\t"},   {'\n', "\\n"},   {'\r', "\\r"},   {'"', "\\\""},   {'\'', "\\'"},
                          {'\\', "\\\\"},  {' ', " "},      {'~', "~"},      {'a', "a"}};
    for (const Case& c : cases) {
        ascii::EscapeDefault e = ascii::escape_default(c.byte);
        EXPECT_EQ(test::render<"{}">(e), c.expected);
        std::string forward;
        for (usize left = e.len(); left > 0; --left) {
            EXPECT_EQ(e.size_hint(), iter::exact_size(left));
            forward += static_cast<char>(e.next().value());
        }
        EXPECT_TRUE(e.next().is_none());
        EXPECT_EQ(forward, c.expected);
    }

    ascii::EscapeDefault e = ascii::escape_default(0xAB);
    // The escape of 0xAB is consumed from both ends: b goes from the back, last only looks at a,
    // and the backslash goes from the front. That leaves xa, where nth(1) skips the x and takes
    // the final a, so both directions are then empty.
    EXPECT_EQ(e.next_back(), opt(u8{'b'}));
    EXPECT_EQ(e.last(), opt(u8{'a'}));
    EXPECT_EQ(e.next(), opt(u8{'\\'}));
    EXPECT_EQ(test::render<"{}">(e), "xa");
    EXPECT_EQ(e.nth(1), opt(u8{'a'}));
    EXPECT_TRUE(e.nth(0).is_none());
    EXPECT_TRUE(e.next_back().is_none());
    EXPECT_TRUE(ascii::escape_default(0).nth(4).is_none());

    EXPECT_EQ(test::render<"{:?}">(ascii::escape_default('a')), "EscapeDefault { .. }");
    // The text is 20 characters, so width 22 adds two spaces in front.
    EXPECT_EQ(test::render<"{:>22?}">(ascii::escape_default('a')), "  EscapeDefault { .. }");
}

TEST(DebugForm, Characters) {
    EXPECT_EQ(test::render<"{:?}">(U'\''), "'\\''");
    EXPECT_EQ(test::render<"{:?}">(U'"'), "'\\\"'");
    // A combining mark would attach to the opening quote if it were written as it is.
    EXPECT_EQ(test::render<"{:?}">(U'\u0301'), "'\\u{301}'");
    EXPECT_EQ(test::render<"{:?}">(U'a'), "'a'");
    EXPECT_EQ(test::render<"{:?}">(U'\u00e9'), "'\u00e9'");
    EXPECT_EQ(test::render<"{:?}">(U'\0'), "'\\u{0}'");
    EXPECT_EQ(test::render<"{:?}">(U'\n'), "'\\n'");
    EXPECT_EQ(test::render<"{:?}">(U'\U0001F600'), "'\U0001F600'");
    // Display pads a character like a one-character string.
    EXPECT_EQ(test::render<"{:>3}">(U'a'), "  a");
    // Width counts characters and not bytes: the two-byte U+00E9 counts as one, leaving four
    // spaces to split evenly.
    EXPECT_EQ(test::render<"{:^5}|{}">(U'\u00e9', U'\u00e9'), "  \u00e9  |\u00e9");
}

TEST(DebugForm, Text) {
    struct Case {
        str text;
        std::string expected;
    };
    // Debug of a text escapes each combining mark, wherever it stands. The text with a zero byte
    // is given its length explicitly so that the zero is part of it.
    const Case cases[] = {
        {"it's", "\"it\\'s\""},
        {"", "\"\""},
        {"plain text", "\"plain text\""},
        {"e\u0301", "\"e\\u{301}\""},
        {"\t\u00a0\u00e9", "\"\\t\\u{a0}\u00e9\""},
        {"a\tb\"c\u0301\u0378", "\"a\\tb\\\"c\\u{301}\\u{378}\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"\u00e9t\u00e9 \U0001F600", "\"\u00e9t\u00e9 \U0001F600\""},
        {str::from_utf8_unchecked("a\0b", 3), "\"a\\u{0}b\""},
        {"\x7f\xc2\x85", "\"\\u{7f}\\u{85}\""},
    };
    for (const Case& c : cases) EXPECT_EQ(test::render<"{:?}">(c.text), c.expected);
    EXPECT_EQ(test::render<"{:?}">("literal"), "\"literal\"");
}

// Debug of a text writes each unescaped run in one piece, and stops at the
// first failed write.
class RecordingSink final : public fmt::Write {
public:
    // Accepts fail_at pieces and refuses the next. The default is a count no test reaches, so such
    // a sink accepts everything.
    explicit RecordingSink(usize fail_at = ~usize{0}) : fail_at_(fail_at) {}
    fmt::Result write_str(str s) override {
        // A refused piece is not recorded, so the number of writes stays at fail_at.
        if (writes.size() == fail_at_) return fmt::err();
        writes.emplace_back(s.data(), s.len());
        return fmt::ok();
    }
    std::vector<std::string> writes;

private:
    usize fail_at_;
};

TEST(DebugForm, TextIsWrittenInRuns) {
    // Calls the formatting directly, so the result of a failed write can be checked along with the
    // pieces.
    const auto debug = [](fmt::Write& sink, str text) {
        fmt::Formatter f(sink);
        return fmt::Impl<str, fmt::Debug>::fmt(text, f);
    };
    RecordingSink sink;
    const str text = "ab\u00e9\tcd";
    ASSERT_TRUE(debug(sink, text).is_ok());
    // The accented letter needs no escape and stays in the run with ab. Only the tab splits the
    // text, giving five writes with the quotes.
    const std::vector<std::string> expected = {"\"", "ab\u00e9", "\\t", "cd", "\""};
    EXPECT_EQ(sink.writes, expected);

    // Fails at each of the five writes in turn, the closing quote included, so an ignored result
    // at any of them would show.
    for (usize fail_at = 0; fail_at < expected.size(); ++fail_at) {
        RecordingSink failing(fail_at);
        EXPECT_TRUE(debug(failing, text).is_err());
        EXPECT_EQ(failing.writes.size(), fail_at);
    }
}

TEST(TextEscape, Forms) {
    EXPECT_EQ(drain(text::escape_debug("e\u0301")), "e\u0301");  // only the first character counts as extending
    // A mark in first place has nothing before it to attach to and is escaped.
    EXPECT_EQ(drain(text::escape_debug("\u0301e")), "\\u{301}e");
    EXPECT_EQ(drain(text::escape_debug("it's\t\u00a0")), "it\\'s\\t\\u{a0}");
    EXPECT_EQ(drain(text::escape_debug("")), "");
    EXPECT_EQ(drain(text::escape_default("a\u00e9\n")), "a\\u{e9}\\n");
    EXPECT_EQ(drain(text::escape_default("")), "");
    EXPECT_EQ(drain(text::escape_unicode("ab")), "\\u{61}\\u{62}");
    EXPECT_EQ(drain(text::escape_unicode("")), "");
}

TEST(TextEscape, NthAndLast) {
    text::EscapeDefault e = text::escape_default("a\u00e9b");  // a \u{e9} b
    // One character for a, six for the escape of U+00E9 and one for b.
    EXPECT_EQ(e.len(), 8u);
    EXPECT_EQ(e.last(), opt(U'b'));
    // Index 4 crosses from the plain a into the escape: a, backslash, u, brace, then e. What
    // remains is 9, the closing brace and b.
    EXPECT_EQ(e.nth(4), opt(U'e'));
    EXPECT_EQ(e.len(), 3u);
    EXPECT_EQ(e.nth(1), opt(U'}'));
    EXPECT_EQ(e.last(), opt(U'b'));
    EXPECT_EQ(e.nth(0), opt(U'b'));
    EXPECT_TRUE(e.last().is_none());
    EXPECT_TRUE(e.nth(0).is_none());

    text::EscapeUnicode u = text::escape_unicode("xy");
    // The two letters give twelve characters, so the request runs past both escapes and leaves
    // nothing.
    EXPECT_TRUE(u.nth(100).is_none());
    EXPECT_EQ(u.len(), 0u);
    EXPECT_TRUE(u.next().is_none());

    text::EscapeDebug d = text::escape_debug("\u0301");
    EXPECT_EQ(d.last(), opt(U'}'));
    EXPECT_EQ(d.len(), 7u);
}

TEST(DebugForm, EscapeIterators) {
    chars::EscapeUnicode u = chars::escape_unicode(0xE9);
    EXPECT_EQ(test::render<"{:?}">(u), "EscapeUnicode { c: '\u00e9', state: Backslash, hex_digit_idx: 1 }");
    (void)u.nth(3);
    // Four characters are gone, up to and including e, so the digit 9 at index 0 is next.
    EXPECT_EQ(test::render<"{:?}">(u), "EscapeUnicode { c: '\u00e9', state: Value, hex_digit_idx: 0 }");
    EXPECT_EQ(test::render<"{:?}">(chars::escape_default(U'a')), "EscapeDefault { state: Char('a') }");
    // The state holds the character that follows the backslash, which for a newline is the letter
    // n.
    EXPECT_EQ(test::render<"{:?}">(chars::escape_default(U'\n')), "EscapeDefault { state: Backslash('n') }");
    chars::EscapeDefault done = chars::escape_default(U'a');
    (void)done.next();
    EXPECT_EQ(test::render<"{:?}">(done), "EscapeDefault { state: Done }");
    EXPECT_EQ(test::render<"{:?}">(chars::escape_debug(U'\u0301')),
              "EscapeDebug(EscapeDefault { state: Unicode(EscapeUnicode { c: '\\u{301}', state: Backslash, "
              "hex_digit_idx: 2 }) })");
    EXPECT_EQ(
        test::render<"{:#?}">(chars::escape_debug(U'\'')),
        "EscapeDebug(\n    EscapeDefault {\n        state: Backslash(\n            '\\'',\n        ),\n    },\n)");

    // A new iterator has loaded nothing: front is already Done and rest still holds the whole
    // text. Characters move from rest to front as they are needed.
    EXPECT_EQ(test::render<"{:?}">(text::escape_default("ab")),
              "EscapeDefault { inner: CharEscapes { front: EscapeDefault { state: Done }, rest: \"ab\" } }");
    text::EscapeDebug d = text::escape_debug("\tx");
    (void)d.next();
    // After one step the backslash is written, t waits in front, and the tab has left rest.
    EXPECT_EQ(test::render<"{:?}">(d),
              "EscapeDebug { inner: CharEscapes { front: EscapeDebug(EscapeDefault { state: Char('t') }), rest: "
              "\"x\" } }");
    // With no character to show, front carries a zero character in the Done state.
    EXPECT_EQ(test::render<"{:?}">(text::escape_unicode("")),
              "EscapeUnicode { inner: CharEscapes { front: EscapeUnicode { c: '\\u{0}', state: Done, "
              "hex_digit_idx: 0 }, rest: \"\" } }");
}

}  // namespace
