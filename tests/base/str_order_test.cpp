// Equality and order of text slices: byte-wise, so code-point order.
#include <gtest/gtest.h>

#include "base/str/str.hpp"

namespace quon {
namespace {

TEST(StrOrder, ByteWiseLexicographic) {
    struct Row {
        str a;
        str b;
        bool less;
    };
    // The last row holds U+FFFF and U+10000: lead byte EF sorts below F0 here, whereas UTF-16 code
    // units would put the pair the other way round.
    const Row rows[] = {
        {"", "", false},  {"", "a", true},      {"a", "", false},    {"ab", "abc", true},
        {"abd", "abc", false}, {"Z", "a", true}, {"z", "é", true},   {"\xEF\xBF\xBF", "\xF0\x90\x80\x80", true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.a < r.b, r.less);
        // Equality is expected only when neither side is less, so "a" and "" must differ through b
        // < a.
        EXPECT_EQ(r.a == r.b, !r.less && !(r.b < r.a));
    }
    static_assert(str("abc") == str("abc") && str("ab") < str("abc") && !(str("b") < str("a")));
}

}  // namespace
}  // namespace quon
