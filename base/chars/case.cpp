/*
 * Prints a case mapping from its unread characters, as plain text or as a named tuple.
 */
#include "base/chars/case.hpp"

#include "base/chars/escape.hpp"
#include "base/fmt/builders.hpp"

#include "base/fmt/formatter.hpp"
#include "base/fmt/write.hpp"

namespace quon::fmt {

Result Impl<chars::CaseMappingIter, Display>::fmt(const chars::CaseMappingIter& it, Formatter& f) {
    // Room for three characters of at most four UTF-8 bytes each.
    char buf[12];
    usize n = 0;
    const char32_t* c = it.remaining();
    for (usize i = 0; i < it.len(); ++i) n += encode_utf8(c[i], buf + n);
    if (n == 0) return ok();
    return f.write_str(str::from_utf8_unchecked(buf, n));
}

Result Impl<chars::CaseMappingIter, Debug>::fmt(const chars::CaseMappingIter& it, Formatter& f) {
    static constexpr str names[] = {"Zero", "One", "Two", "Three"};
    // The length, 0 to 3, is the index, so the names must stay in counting order.
    DebugTuple t = f.debug_tuple(names[it.len()]);
    const char32_t* c = it.remaining();
    for (usize i = 0; i < it.len(); ++i) t.field(c[i]);
    return t.finish();
}

}  // namespace quon::fmt
