// `quon::write`/`writeln` into `fmt::Write` sinks, and the fixed-buffer sink
// with its truncation rule.
#include <string>

#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

// Fails every write after the first `allowed` ones.
class FailingAfter final : public fmt::Write {
public:
    explicit FailingAfter(int allowed) : allowed_(allowed) {}
    fmt::Result write_str(str s) override {
        if (allowed_-- <= 0) return fmt::err();
        text.append(s.data(), s.len());
        return fmt::ok();
    }
    std::string text;

private:
    int allowed_;
};

TEST(WriteSink, WritesAndReturnsTheSinksResult) {
    test::StringSink sink;
    EXPECT_TRUE(quon::write<"{:>4}|{:?}">(sink, 7, str("q")).is_ok());
    EXPECT_TRUE(quon::writeln<"{} of {}">(sink, 1, 2).is_ok());
    EXPECT_TRUE(quon::writeln<"">(sink).is_ok());
    EXPECT_EQ(sink.text, "   7|\"q\"1 of 2\n\n");

    // A temporary sink is fine; the first failure stops the template.
    FailingAfter failing(2);
    EXPECT_TRUE(quon::write<"a{}b{}c">(failing, 1, 2).is_err());
    EXPECT_EQ(failing.text, "a1");
}

TEST(WriteSink, IntoAFormatterIsANestedTemplate) {
    test::StringSink sink;
    fmt::Formatter f(sink);
    f.set_width(Some(usize{10}));
    // The outer settings do not reach the nested template.
    EXPECT_TRUE(quon::write<"{}-{}">(f, 1, 2).is_ok());
    EXPECT_EQ(sink.text, "1-2");
}

TEST(FixedWriter, KeepsWhatFitsAndReportsTheCut) {
    struct Case {
        usize capacity;
        std::string pieces[3];
        std::string kept;
        bool truncated;
    };
    const Case cases[] = {
        {8, {"abc", "de", ""}, "abcde", false},
        {5, {"abc", "de", ""}, "abcde", false},        // exactly full
        {4, {"abc", "de", ""}, "abcd", true},          // cut inside the second piece
        {4, {"abc", "de", "f"}, "abcd", true},         // nothing after the cut
        {3, {"ab", "\u00e9x", ""}, "ab", true},        // no half character
        {4, {"ab", "\u00e9x", ""}, "ab\u00e9", true},
        {6, {"\U0001F600", "\U0001F600", ""}, "\U0001F600", true},
        {0, {"", "a", ""}, "", true},
        {0, {"", "", ""}, "", false},
    };
    for (const Case& c : cases) {
        char storage[16];
        fmt::FixedWriter out(storage, c.capacity);
        bool failed = false;
        for (const std::string& p : c.pieces)
            failed |= out.write_str(str::from_utf8_unchecked(p.data(), p.size())).is_err();
        EXPECT_EQ(std::string(out.as_str().data(), out.len()), c.kept) << c.capacity << " " << c.pieces[1];
        EXPECT_EQ(out.truncated(), c.truncated) << c.capacity << " " << c.pieces[1];
        EXPECT_EQ(failed, c.truncated);
        EXPECT_LE(out.len(), out.capacity());
    }
}

TEST(FixedWriter, TemplatesAndClear) {
    fmt::FixedBuffer<8> buf;
    EXPECT_TRUE(quon::write<"{:>3}|{}">(buf, 42, str("ab")).is_ok());
    EXPECT_EQ(buf.as_str(), str(" 42|ab"));
    EXPECT_FALSE(buf.truncated());
    // The template stops at the failing piece: "cd" is cut, "!" never written.
    EXPECT_TRUE(quon::write<"{}!">(buf, str("cdef")).is_err());
    EXPECT_EQ(buf.as_str(), str(" 42|abcd"));
    EXPECT_TRUE(buf.truncated());
    EXPECT_TRUE(quon::write<"x">(buf).is_err());
    buf.clear();
    EXPECT_FALSE(buf.truncated());
    EXPECT_TRUE(quon::writeln<"{:#x}">(buf, 255).is_ok());
    EXPECT_EQ(buf.as_str(), str("0xff\n"));
    // write_char goes through the same rule.
    fmt::FixedBuffer<1> one;
    EXPECT_TRUE(one.write_char(U'\u00e9').is_err());
    EXPECT_EQ(one.len(), 0u);
    EXPECT_TRUE(one.truncated());
}

}  // namespace
}  // namespace quon
