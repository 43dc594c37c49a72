// The standard types in formatting, each against the same text formatted
// as a `str`; and the std::string and FILE* sinks.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "heap/fmt/format.hpp"
#include "heap/string/string.hpp"
#include "interop/std.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

using test::render;

const char* const TEXTS[] = {
    "",
    "plain",
    "h\u00e9llo w\u00f6rld",
    "tab\tquote\" back\\slash",
    "\U0001F600\u0301",
    "a longer text that runs past every width used in these templates",
};

// Every standard text type renders a template as the same text as a str does.
template <fmt::FixedString S>
void expect_as_str(bool with_c_texts) {
    for (const char* t : TEXTS) {
        const std::string text = t;
        const str s = str::from_c_str(t);
        const std::string want = render<S>(s);
        EXPECT_EQ(render<S>(text), want) << S.chars << " " << text;
        EXPECT_EQ(render<S>(std::string_view(text)), want) << S.chars << " " << text;
        EXPECT_EQ(render<S>(String::from(s)), want) << S.chars << " " << text;
        const std::string formatted(quon::format<S>(text));
        EXPECT_EQ(formatted, want) << S.chars << " " << text;
        if (with_c_texts) {
            std::vector<char> mutable_copy(text.c_str(), text.c_str() + text.size() + 1);
            EXPECT_EQ(render<S>(text.c_str()), want) << S.chars << " " << text;
            EXPECT_EQ(render<S>(mutable_copy.data()), want) << S.chars << " " << text;
        }
    }
}

// A char renders as the char32_t of the same code.
template <fmt::FixedString S>
void expect_char_as_char32() {
    for (const char c : {'a', ' ', '\t', '\n', '\'', '"', '\\', '\x7f', '\0', '~'})
        EXPECT_EQ(render<S>(c), render<S>(static_cast<char32_t>(c))) << S.chars << " " << int(c);
}

TEST(InteropStd, FormatsLikeStr) {
    // Display: width, fill, alignment, precision, and both together.
    expect_as_str<"{}">(true);
    expect_as_str<"[{:>10}]">(true);
    expect_as_str<"[{:<10}]">(true);
    expect_as_str<"[{:^11}]">(true);
    expect_as_str<"[{:*^11}]">(true);
    expect_as_str<"[{:\u00b7>9}]">(true);
    expect_as_str<"[{:.3}]">(true);
    expect_as_str<"[{:.0}]">(true);
    expect_as_str<"[{:>8.2}]">(true);
    expect_as_str<"[{:^12.5}]">(true);
    // Debug: quoted and escaped, plain and pretty. A const char* keeps its
    // address form here, so only the text types are compared.
    expect_as_str<"{:?}">(false);
    expect_as_str<"{:#?}">(false);
    expect_as_str<"[{:>20?}]">(false);

    expect_char_as_char32<"{}">();
    expect_char_as_char32<"[{:>4}]">();
    expect_char_as_char32<"[{:-^5}]">();
    expect_char_as_char32<"[{:.0}]">();
    expect_char_as_char32<"{:?}">();
}

TEST(InteropStd, BytesThatAreNotUtf8) {
    const std::string broken = "ok\xFF\xC3";
    EXPECT_EQ(render<"{}">(broken), "ok\uFFFD\uFFFD");
    EXPECT_EQ(render<"[{:>6}]">(broken), "[  ok\uFFFD\uFFFD]");
    EXPECT_EQ(render<"[{:.3}]">(std::string_view(broken)), "[ok\uFFFD]");
    EXPECT_EQ(render<"{:?}">(broken), "\"ok\\xff\\xc3\"");
    // Text after the zero byte is part of a std::string.
    EXPECT_EQ(render<"{:?}">(std::string("a\0b", 3)), render<"{:?}">(str::from_utf8_unchecked("a\0b", 3)));
}

TEST(InteropStd, StdStringWriterAppends) {
    std::string log = "start|";
    StdStringWriter out(log);
    EXPECT_TRUE(quon::write<"{:>4}|">(out, 42).is_ok());
    EXPECT_TRUE(quon::writeln<"{:?}">(out, std::string("x")).is_ok());
    EXPECT_TRUE(out.write_char(U'\u00e9').is_ok());
    EXPECT_EQ(log, "start|  42|\"x\"\n\u00e9");
    EXPECT_EQ(&out.target(), &log);
}

TEST(InteropStd, CFileWriterKeepsTheStreamsOrder) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("a", f);
    CFileWriter out(f);
    EXPECT_TRUE(quon::write<"{}{:>3}">(out, str("b"), 7).is_ok());
    EXPECT_TRUE(quon::writeln<"">(out).is_ok());
    std::fputs("c", f);
    std::rewind(f);
    char buf[32] = {};
    const usize n = std::fread(buf, 1, sizeof buf - 1, f);
    EXPECT_EQ(std::string(buf, n), "ab  7\nc");
    EXPECT_EQ(out.stream(), f);
    std::fclose(f);
}

TEST(InteropStd, CFileWriterReportsAFailedWrite) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    std::setvbuf(full, nullptr, _IONBF, 0);  // every piece reaches the device
    CFileWriter out(full);
    EXPECT_TRUE(quon::write<"x{}">(out, 1).is_err());
    EXPECT_NE(std::ferror(full), 0);
    std::fclose(full);
}

}  // namespace
}  // namespace quon
