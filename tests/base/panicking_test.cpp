// The panic entry points: each builds exactly its message, and the caller's
// location travels with it.
#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "base/panic/panic_fmt.hpp"
#include "base/panicking/assert.hpp"
#include "support/panic_capture.hpp"
#include "support/string_sink.hpp"

namespace quon {
namespace {

// Triggers the panic entry points and compares their messages, then checks that the reported
// location is the caller's and how PanicInfo prints. Code is a minimal type with equality and a
// Debug form, so unwrap, expect and assert_eq have a recognisable value, such as Code(4), to put
// into their messages.
struct Code {
    int value;
    bool operator==(const Code&) const = default;
};

}  // namespace

template <>
struct fmt::Impl<Code, fmt::Debug> {
    static fmt::Result fmt(const Code& c, Formatter& f) { return f.debug_tuple("Code").field(c.value).finish(); }
};

namespace {

TEST(PanicEntryPoints, Messages) {
    EXPECT_PANIC(panicking::panic("boom"), "boom");
    // The index comes first in the call but last in the message.
    EXPECT_PANIC(panicking::panic_bounds_check(5, 3), "index out of bounds: the len is 3 but the index is 5");
    EXPECT_PANIC(panicking::expect_failed("no config"), "no config");
    EXPECT_PANIC((void)Option<int>().unwrap(), "called `Option::unwrap()` on a `None` value");
    EXPECT_PANIC((void)Option<int>().expect("need a value"), "need a value");
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // argument.
    EXPECT_PANIC(((void)Result<int, Code>(Err(Code{4})).unwrap()),
                 "called `Result::unwrap()` on an `Err` value: Code(4)");
    EXPECT_PANIC(((void)Result<int, Code>(Err(Code{4})).expect("reading")), "reading: Code(4)");
    EXPECT_PANIC(((void)Result<Code, int>(Ok(Code{1})).unwrap_err()),
                 "called `Result::unwrap_err()` on an `Ok` value: Code(1)");
    EXPECT_PANIC((assert_eq(Code{1}, Code{2})),
                 "assertion failed: `(left == right)`\n  left: `Code(1)`,\n right: `Code(2)`");
    // The message repeats the source text of the condition, not its value.
    EXPECT_PANIC(QUON_ASSERT(1 + 1 == 3), "assertion failed: 1 + 1 == 3");
    EXPECT_PANIC((QUON_PANIC("bad {} of {:?}", 7, Code{9})), "bad 7 of Code(9)");
    EXPECT_PANIC(Slice<const int>()[0], "index out of bounds: the len is 0 but the index is 0");
}

TEST(PanicEntryPoints, ReportTheCallersLocation) {
    // The offset must match the distance to the panic call below, so a line added between them
    // breaks the test.
    const unsigned line = __LINE__ + 2;
    try {
        panicking::panic("here");
    } catch (const test::CapturedPanic& p) {
        EXPECT_EQ(p.line, line);
        // Searched as a substring, since the recorded path may carry directories.
        EXPECT_NE(p.file.find("panicking_test.cpp"), std::string::npos);
        return;
    }
    // Reached only if the call returns without throwing.
    FAIL() << "no panic";
}

TEST(PanicInfo, DisplayForms) {
    const Location loc = Location::internal_constructor("src/main", 2, 5);
    EXPECT_EQ(test::render<"{}">(Location::internal_constructor("a", 1, 7)), "a:1:7");

    static constexpr str pieces[] = {"boom"};
    const fmt::Arguments message(pieces, Slice<const fmt::ArgumentV1>());
    const AnyValue<NoPayload> none{NoPayload{}};
    // The message is passed by pointer, and null stands for no message. With neither a message nor
    // a text payload, only the location is printed.
    EXPECT_EQ(test::render<"{}">(PanicInfo(none, &message, loc)), "panicked at 'boom', src/main:2:5");
    EXPECT_EQ(test::render<"{}">(PanicInfo(none, nullptr, loc)), "panicked at src/main:2:5");
    const AnyValue<str> text{str("static text")};
    // Without a message, a str payload supplies the quoted text.
    EXPECT_EQ(test::render<"{}">(PanicInfo(text, nullptr, loc)), "panicked at 'static text', src/main:2:5");
}

TEST(PanicInfo, DebugForms) {
    const Location loc = Location::internal_constructor("src/main", 2, 5);
    EXPECT_EQ(test::render<"{:?}">(loc), "Location { file: \"src/main\", line: 2, col: 5 }");
    static constexpr str pieces[] = {"boom"};
    const fmt::Arguments message(pieces, Slice<const fmt::ArgumentV1>());
    const AnyValue<NoPayload> none{NoPayload{}};
    // Debug shows the payload as Any whatever it holds and prints the message without quotes.
    EXPECT_EQ(test::render<"{:?}">(PanicInfo(none, &message, loc)),
              "PanicInfo { payload: Any, message: Some(boom), location: Location { file: \"src/main\", line: 2, col: 5 } }");
    // The first 42 characters end just after the l of location, enough to show that a null message
    // prints as None.
    EXPECT_EQ(test::render<"{:?}">(PanicInfo(none, nullptr, loc)).substr(0, 42), "PanicInfo { payload: Any, message: None, l");
}

}  // namespace
}  // namespace quon
