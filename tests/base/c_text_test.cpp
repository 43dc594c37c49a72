// Formatting of `char` and of zero-terminated texts, each against the same
// text formatted as a `str` or a `char32_t`.
#include <string>

#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "support/panic_capture.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

using test::render;

TEST(CText, CharAsACharacter) {
    for (int b = 0; b < 0x80; ++b) {
        const char c = static_cast<char>(b);
        const char32_t c32 = static_cast<char32_t>(b);
        EXPECT_EQ(render<"{}">(c), render<"{}">(c32)) << b;
        EXPECT_EQ(render<"{:?}">(c), render<"{:?}">(c32)) << b;
        EXPECT_EQ(render<"[{:>3}]">(c), render<"[{:>3}]">(c32)) << b;
        EXPECT_EQ(render<"[{:.0}]">(c), "[]") << b;
    }
    // A byte above 0x7F is no character by itself.
    EXPECT_EQ(render<"{}">(static_cast<char>(0xC3)), "\uFFFD");
    EXPECT_EQ(render<"[{:>3}]">(static_cast<char>(0xFF)), "[  \uFFFD]");
    EXPECT_EQ(render<"{:?}">(static_cast<char>(0xC3)), "'\\xc3'");
    EXPECT_EQ(render<"{:?}">(static_cast<char>(0x80)), "'\\x80'");
    EXPECT_EQ(render<"{:?}">('\''), "'\\''");
    EXPECT_EQ(render<"{:?}">('"'), "'\\\"'");  // as a char32_t does
}

TEST(CText, ZeroTerminatedTexts) {
    const char* const texts[] = {"", "plain", "h\u00e9llo", "tab\there", "\U0001F600 x"};
    for (const char* t : texts) {
        const str s = str::from_c_str(t);
        char* mutable_text = const_cast<char*>(t);
        EXPECT_EQ(render<"{}">(t), render<"{}">(s)) << t;
        EXPECT_EQ(render<"[{:>9}]">(t), render<"[{:>9}]">(s)) << t;
        EXPECT_EQ(render<"[{:*^9.3}]">(t), render<"[{:*^9.3}]">(s)) << t;
        EXPECT_EQ(render<"[{:<7}]">(mutable_text), render<"[{:<7}]">(s)) << t;
    }
    // The address forms stay the address.
    const char* t = "x";
    EXPECT_EQ(render<"{:p}">(t), render<"{:p}">(static_cast<const void*>(t)));
    EXPECT_EQ(render<"{:?}">(t), render<"{:p}">(t));
}

TEST(CText, BytesThatAreNotUtf8) {
    // One U+FFFD per broken part, and padding over the repaired text.
    const char* broken = "a\xFF\xFE" "b\xE2\x82";
    EXPECT_EQ(render<"{}">(broken), "a\uFFFD\uFFFDb\uFFFD");
    EXPECT_EQ(render<"[{:>7}]">(broken), "[  a\uFFFD\uFFFDb\uFFFD]");
    EXPECT_EQ(render<"[{:.2}]">(broken), "[a\uFFFD]");
    test::StringSink sink;
    fmt::Formatter f(sink);
    ASSERT_TRUE(fmt::debug_bytes(broken, 6, f).is_ok());
    EXPECT_EQ(sink.text, "\"a\\xff\\xfeb\\xe2\\x82\"");
}

TEST(CText, NullTextPanics) {
    const char* null = nullptr;
    EXPECT_PANIC((void)render<"{}">(null), "null pointer formatted as a zero-terminated text");
}

}  // namespace
}  // namespace quon
