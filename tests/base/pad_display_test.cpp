// The width rule: only the padding routines honour width and precision, so
// a type whose Display writes its pieces ignores them unless it pads its
// text as a whole with `Formatter::pad_display`.
#include <string>

#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

// Display written piece by piece: "(x, y)".
struct Pieces {
    int x;
    int y;
};
// The same text, padded as a whole.
struct Padded {
    int x;
    int y;
};
// A text of `n` copies of `unit`, longer than the rendering buffer for large n.
struct Long {
    str unit;
    usize n;
};
struct Failing {};

}  // namespace

template <>
struct fmt::Impl<Pieces, fmt::Display> {
    static fmt::Result fmt(const Pieces& p, fmt::Formatter& f) {
        return f.write_fmt(fmt::format_args<"({}, {})">(p.x, p.y));
    }
};
template <>
struct fmt::Impl<Padded, fmt::Display> {
    static fmt::Result fmt(const Padded& p, fmt::Formatter& f) {
        return f.pad_display(fmt::format_args<"({}, {})">(p.x, p.y));
    }
};
template <>
struct fmt::Impl<Long, fmt::Display> {
    static fmt::Result fmt(const Long& l, fmt::Formatter& f) {
        for (usize i = 0; i < l.n; ++i)
            if (f.write_str(l.unit).is_err()) return fmt::err();
        return fmt::ok();
    }
};
template <>
struct fmt::Impl<Failing, fmt::Display> {
    static fmt::Result fmt(const Failing&, fmt::Formatter&) { return fmt::err(); }
};

namespace {

using test::render;

TEST(PadDisplay, PiecesIgnoreWidthPaddedTextHonoursIt) {
    EXPECT_EQ(render<"[{:>10}]">(Pieces{1, 2}), "[(1, 2)]");
    // Each row: the padded type beside the same text as a str.
    EXPECT_EQ(render<"[{:>10}]">(Padded{1, 2}), render<"[{:>10}]">(str("(1, 2)")));
    EXPECT_EQ(render<"[{:<10}]">(Padded{1, 2}), render<"[{:<10}]">(str("(1, 2)")));
    EXPECT_EQ(render<"[{:^11}]">(Padded{1, 2}), render<"[{:^11}]">(str("(1, 2)")));
    EXPECT_EQ(render<"[{:*^9}]">(Padded{1, 2}), "[*(1, 2)**]");
    EXPECT_EQ(render<"[{:10}]">(Padded{1, 2}), "[(1, 2)    ]");  // text default: left
    EXPECT_EQ(render<"[{:.3}]">(Padded{1, 2}), "[(1,]");
    EXPECT_EQ(render<"[{:>6.2}]">(Padded{10, 20}), "[    (1]");
    EXPECT_EQ(render<"[{:3}]">(Padded{10, 20}), "[(10, 20)]");
    EXPECT_EQ(render<"[{}]">(Padded{-1, 2}), "[(-1, 2)]");
    // The value is rendered with fresh settings: the sign flag is not its.
    EXPECT_EQ(render<"[{:+}]">(Padded{1, 2}), "[(1, 2)]");
}

TEST(PadDisplay, TextsLongerThanTheBufferAreCountedThenWritten) {
    // Against the same text padded by `pad`, across the buffer's size.
    for (usize n : {usize{1}, usize{84}, usize{85}, usize{86}, usize{200}}) {
        const Long value{str("\u00e9a\u20ac"), n};  // 6 bytes, 3 characters
        std::string text;
        for (usize i = 0; i < n; ++i) text += "\u00e9a\u20ac";
        const str as_str = str::from_utf8_unchecked(text.data(), text.size());
        test::StringSink a, b;
        fmt::Formatter fa(a), fb(b);
        for (fmt::Formatter* f : {&fa, &fb}) {
            f->set_width(Some(usize{800}));
            f->set_align(fmt::AlignSpec::Center);
            f->set_fill(U'\u00b7');
        }
        ASSERT_TRUE(fa.pad_display(value).is_ok());
        ASSERT_TRUE(fb.pad(as_str).is_ok());
        EXPECT_EQ(a.text, b.text) << n;
        test::StringSink c, d;
        fmt::Formatter fc(c), fd(d);
        for (fmt::Formatter* f : {&fc, &fd}) {
            f->set_width(Some(usize{10}));
            f->set_precision(Some(usize{100}));
            f->set_align(fmt::AlignSpec::Right);
        }
        ASSERT_TRUE(fc.pad_display(value).is_ok());
        ASSERT_TRUE(fd.pad(as_str).is_ok());
        EXPECT_EQ(c.text, d.text) << n;
    }
}

TEST(PadDisplay, AFailingValueFails) {
    test::StringSink sink;
    fmt::Formatter f(sink);
    EXPECT_TRUE(f.pad_display(Failing{}).is_err());
    f.set_width(Some(usize{5}));
    EXPECT_TRUE(f.pad_display(Failing{}).is_err());
    EXPECT_EQ(sink.text, "");
}

}  // namespace
}  // namespace quon
