// Debug from a field list (QUON_DEBUG_FIELDS) and Display as Debug.
#include <string>

#include <gtest/gtest.h>

#include "base/fmt/fmt.hpp"
#include "base/option/option.hpp"
#include "support/string_sink.hpp"

namespace geo {
struct Point {
    int x;
    int y;
};
struct Segment {
    Point from;
    Point to;
    quon::Option<quon::str> label;
};
// A type without fields prints as its bare name, with no braces.
struct Unit {};
}  // namespace geo

// The macros take the qualified type name, while the printed name is only the part after the last
// colons, so the tests expect Point and not geo::Point.
QUON_DEBUG_FIELDS(geo::Point, x, y);
QUON_DISPLAY_AS_DEBUG(geo::Point);
QUON_DEBUG_FIELDS(geo::Segment, from, to, label);
QUON_DEBUG_FIELDS(geo::Unit);

namespace quon {
namespace {

using test::render;

TEST(DebugFields, BuilderForms) {
    const geo::Point p{1, -2};
    // The quote inside the label shows that escaping still applies to a text nested in an Option
    // in a struct.
    const geo::Segment s{{0, 0}, {3, 4}, Some(str("a\"b"))};
    // The same text the builders give when written out by hand.
    test::StringSink by_hand;
    // The formatter writes straight into by_hand, so its text is complete once finish returns.
    fmt::Formatter f(by_hand);
    ASSERT_TRUE(f.debug_struct("Point").field("x", p.x).field("y", p.y).finish().is_ok());
    EXPECT_EQ(render<"{:?}">(p), by_hand.text);
    EXPECT_EQ(render<"{:?}">(p), "Point { x: 1, y: -2 }");
    EXPECT_EQ(render<"{}">(p), "Point { x: 1, y: -2 }");
    EXPECT_EQ(render<"{:?}">(s),
              "Segment { from: Point { x: 0, y: 0 }, to: Point { x: 3, y: 4 }, label: Some(\"a\\\"b\") }");
    EXPECT_EQ(render<"{:#?}">(p), "Point {\n    x: 1,\n    y: -2,\n}");
    // Each nesting level indents whatever the inner value writes by four more spaces, so the
    // fields of the inner points stand at eight.
    EXPECT_EQ(render<"{:#?}">(s),
              "Segment {\n"
              "    from: Point {\n        x: 0,\n        y: 0,\n    },\n"
              "    to: Point {\n        x: 3,\n        y: 4,\n    },\n"
              "    label: Some(\n        \"a\\\"b\",\n    ),\n"
              "}");
    EXPECT_EQ(render<"{:?}">(geo::Unit{}), "Unit");
    // Field values keep their own flags: hexadecimal Debug reaches them.
    EXPECT_EQ(render<"{:x?}">(geo::Point{255, 16}), "Point { x: ff, y: 10 }");
}

TEST(DebugFields, UnqualifiedName) {
    EXPECT_EQ(fmt::detail::unqualified_name("Point"), str("Point"));
    EXPECT_EQ(fmt::detail::unqualified_name("geo::Point"), str("Point"));
    // A leading pair of colons and several qualifiers are all dropped, as the last separator
    // decides.
    EXPECT_EQ(fmt::detail::unqualified_name("::a::b::C"), str("C"));
    // Compiles only if the name can be computed at compile time.
    static_assert(fmt::detail::unqualified_name("x::Y").len() == 1);
}

}  // namespace
}  // namespace quon
