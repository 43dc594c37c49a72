// The Debug builders in plain and pretty form, the padding adapter, the
// sticky error and the map-entry panics.
#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "support/panic_capture.hpp"
#include "support/string_sink.hpp"

namespace quon {

// Renders small fixture values through the Debug builders and compares the text exactly. Each
// fixture has an fmt::Impl specialization that chains calls on a builder taken from the Formatter
// and returns what finish gives, so a write error travels back through that result. Most tests go
// through render; the failure test writes into a sink with a limited number of writes, and the
// padding test drives PadAdapter directly. The specializations must stand before the tests,
// because a template has to be specialized before its first implicit use.
struct Foo {
    int a;
    int b;
};
struct Bar {
    Foo foo;
    int c;
};
struct Pair {
    int x;
    int y;
};
// Which builder a test type uses.
struct Shape {
    // Unnamed1 and Unnamed2 are separate because a one-field tuple without a name needs a trailing
    // comma, `(1,)`, while two fields print as `(1, 2)`.
    enum Kind { Struct, NonExhaustive, NonExhaustiveEmpty, EmptyStruct, Tuple, Unnamed1, Unnamed2, List, EmptyList, EmptySet, Map } kind;
};

template <>
struct fmt::Impl<Foo, fmt::Debug> {
    static fmt::Result fmt(const Foo& v, Formatter& f) { return f.debug_struct("Foo").field("a", v.a).field("b", v.b).finish(); }
};
template <>
struct fmt::Impl<Bar, fmt::Debug> {
    // The nested Foo is passed as a value, not as finished text, so its own Debug form runs under
    // the settings of the outer call.
    static fmt::Result fmt(const Bar& v, Formatter& f) {
        return f.debug_struct("Bar").field("foo", v.foo).field("c", v.c).finish();
    }
};
template <>
struct fmt::Impl<Shape, fmt::Debug> {
    static fmt::Result fmt(const Shape& s, Formatter& f) {
        const Pair pairs[] = {{1, 2}};
        const int items[] = {1, 2};
        switch (s.kind) {
            case Shape::Struct: return f.debug_struct("Foo").field("a", 1).field("b", 2).finish();
            case Shape::NonExhaustive: return f.debug_struct("Foo").field("a", 1).finish_non_exhaustive();
            case Shape::NonExhaustiveEmpty: return f.debug_struct("Foo").finish_non_exhaustive();
            case Shape::EmptyStruct: return f.debug_struct("Foo").finish();
            case Shape::Tuple: return f.debug_tuple("Foo").field(1).field(2).finish();
            case Shape::Unnamed1: return f.debug_tuple("").field(1).finish();
            case Shape::Unnamed2: return f.debug_tuple("").field(1).field(2).finish();
            case Shape::List: return f.debug_list().entries(items).finish();
            case Shape::EmptyList: return f.debug_list().finish();
            case Shape::EmptySet: return f.debug_set().finish();
            case Shape::Map: {
                auto m = f.debug_map();
                // The map builder is a named variable because entries are added in a loop; finish
                // must come last, as it closes the brace and reports the outcome.
                for (const Pair& p : pairs) m.entry(p.x, p.y);
                return m.finish();
            }
        }
        // Reached only if kind holds no named enumerator, since each case above returns.
        return fmt::ok();
    }
};

// Map entries built by hand, to reach the misuse panics.
struct MapMisuse {
    // Picks one wrong order: 0 starts a second key before a value, 1 gives a value without a key,
    // 2 finishes with a key still waiting for its value.
    int step;
};
template <>
struct fmt::Impl<MapMisuse, fmt::Debug> {
    static fmt::Result fmt(const MapMisuse& m, Formatter& f) {
        auto map = f.debug_map();
        if (m.step == 0) map.key(1).key(2);
        if (m.step == 1) map.value(1);
        if (m.step == 2) map.key(1);
        return map.finish();
    }
};

namespace {

using test::render;

TEST(DebugBuilders, PlainAndPrettyForms) {
    struct Row {
        Shape::Kind kind;
        const char* plain;
        const char* pretty;
    };
    // In pretty form each field ends with a comma, the last one included, but `..` takes none, and
    // a builder with nothing to print stays on one line.
    const Row rows[] = {
        {Shape::Struct, "Foo { a: 1, b: 2 }", "Foo {\n    a: 1,\n    b: 2,\n}"},
        {Shape::EmptyStruct, "Foo", "Foo"},
        {Shape::NonExhaustiveEmpty, "Foo { .. }", "Foo {\n    ..\n}"},
        {Shape::NonExhaustive, "Foo { a: 1, .. }", "Foo {\n    a: 1,\n    ..\n}"},
        {Shape::Tuple, "Foo(1, 2)", "Foo(\n    1,\n    2,\n)"},
        {Shape::Unnamed1, "(1,)", "(\n    1,\n)"},
        {Shape::Unnamed2, "(1, 2)", "(\n    1,\n    2,\n)"},
        {Shape::List, "[1, 2]", "[\n    1,\n    2,\n]"},
        {Shape::EmptyList, "[]", "[]"},
        {Shape::EmptySet, "{}", "{}"},
        {Shape::Map, "{1: 2}", "{\n    1: 2,\n}"},
    };
    for (const Row& row : rows) {
        const Shape s{row.kind};
        EXPECT_EQ(render<"{:?}">(s), row.plain);
        EXPECT_EQ(render<"{:#?}">(s), row.pretty);
    }
}

TEST(DebugBuilders, NestedPrettyValuesIndentPerLevel) {
    const Bar bar{{1, 2}, 3};
    EXPECT_EQ(render<"{:?}">(bar), "Bar { foo: Foo { a: 1, b: 2 }, c: 3 }");
    // Foo's fields sit at eight spaces, four for each open struct, and its closing brace at four,
    // so the outer level must also indent newlines that the nested value writes.
    EXPECT_EQ(render<"{:#?}">(bar), "Bar {\n    foo: Foo {\n        a: 1,\n        b: 2,\n    },\n    c: 3,\n}");
}

TEST(DebugBuilders, SettingsReachTheFields) {
    const Foo foo{255, 16};
    EXPECT_EQ(render<"{:x?}">(foo), "Foo { a: ff, b: 10 }");
    // The width applies to each number and not to the struct: 255 already has three digits, 16
    // becomes 016.
    EXPECT_EQ(render<"{:03?}">(foo), "Foo { a: 255, b: 016 }");
}

TEST(DebugBuilders, OptionAndResultUseTheTupleForm) {
    EXPECT_EQ(render<"{:?}">(Option<int>(Some(1))), "Some(1)");
    EXPECT_EQ(render<"{:?}">(Option<int>()), "None");
    EXPECT_EQ((render<"{:?}">(Result<int, int>(Ok(1)))), "Ok(1)");
    EXPECT_EQ((render<"{:?}">(Result<int, int>(Err(2)))), "Err(2)");
    EXPECT_EQ(render<"{:#?}">(Option<int>(Some(1))), "Some(\n    1,\n)");
}

// A sink that fails once it has taken `budget` writes.
class FailingSink final : public fmt::Write {
public:
    explicit FailingSink(int budget) : budget_(budget) {}
    fmt::Result write_str(str s) override {
        // The budget is compared before it is lowered, so a budget of 0 refuses the first write
        // and 3 accepts three. Refused text is not stored.
        if (budget_-- <= 0) return fmt::err();
        text.append(s.data(), s.len());
        return fmt::ok();
    }
    std::string text;

private:
    int budget_;
};

TEST(DebugBuilders, FirstFailureIsStickyAndStopsOutput) {
    const Foo foo{1, 2};
    // This needs the text to take at least eight writes, because a budget of 7 must still fail;
    // joining more text into one write would call for a lower bound here.
    for (int budget = 0; budget < 8; ++budget) {
        FailingSink sink(budget);
        EXPECT_TRUE(fmt::write(sink, fmt::format_args<"{:?}">(foo)).is_err()) << budget;
        EXPECT_EQ(sink.text, std::string("Foo { a: 1, b: 2 }").substr(0, sink.text.size()));
    }
    FailingSink enough(100);
    EXPECT_TRUE(fmt::write(enough, fmt::format_args<"{:?}">(foo)).is_ok());
}

TEST(PadAdapter, IndentsEveryLineIncludingEmptyOnes) {
    test::StringSink out;
    fmt::PadAdapterState state;
    fmt::PadAdapter pad(out, state);
    ASSERT_TRUE(pad.write_str("a\n\nb").is_ok());
    // The first write ended inside a line, so this empty one must leave the state alone, and the
    // `c` that follows joins `b` without a new indent.
    ASSERT_TRUE(pad.write_str("").is_ok());
    ASSERT_TRUE(pad.write_str("c\n").is_ok());
    EXPECT_EQ(out.text, "    a\n    \n    bc\n");
    // The last write ended in a newline, so the next text would begin with the indent.
    EXPECT_TRUE(state.on_newline);
}

TEST(DebugMap, MisusePanics) {
    EXPECT_PANIC((void)render<"{:?}">(MapMisuse{0}),
                 "attempted to begin a new map entry without completing the previous one");
    EXPECT_PANIC((void)render<"{:?}">(MapMisuse{1}), "attempted to format a map value before its key");
    EXPECT_PANIC((void)render<"{:?}">(MapMisuse{2}), "attempted to finish a map with a partial entry");
}

}  // namespace
}  // namespace quon
