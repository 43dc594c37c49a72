/*
 * Steps a single-character searcher over its text one character at a time from either end, and
 * writes the searchers' Debug forms. Both ends work on the same span between finger and
 * finger_back and stop once it is empty. Since a step decodes a whole character, the cursors stay
 * on character boundaries, which the inline match searches rely on when calls are mixed.
 */
#include "base/str/char_searcher.hpp"

#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "base/chars/escape.hpp"
#include "base/slice/memchr.hpp"
#include "base/str/escape.hpp"

namespace quon::text {

SearchStep CharSearcher::next() {
    if (finger >= finger_back) return SearchStep::done();
    const u8* p = haystack.bytes() + finger;
    // Decoding moves p past the character, which gives its width: a two-byte character at finger 0
    // leaves p at 2, so the step covers [0, 2).
    const char32_t c = detail::next_code_point(p);
    const usize start = finger;
    finger = static_cast<usize>(p - haystack.bytes());
    return c == needle ? SearchStep::match(start, finger) : SearchStep::reject(start, finger);
}

SearchStep CharSearcher::next_back() {
    if (finger >= finger_back) return SearchStep::done();
    const u8* end = haystack.bytes() + finger_back;
    const char32_t c = detail::next_code_point_reverse(end);
    // The old cursor is the exclusive end of this step, so it is saved before the character's
    // start replaces it.
    const usize stop = finger_back;
    finger_back = static_cast<usize>(end - haystack.bytes());
    return c == needle ? SearchStep::match(finger_back, stop) : SearchStep::reject(finger_back, stop);
}

}  // namespace quon::text

namespace quon::fmt {

namespace {
// The four bytes of `utf8_encoded`, as a list.
struct EncodedBytes {
    // Borrowed from the searcher; must point at four readable bytes.
    const u8* bytes;
};
}  // namespace

template <>
struct Impl<EncodedBytes, Debug> {
    static Result fmt(const EncodedBytes& e, Formatter& f) {
        DebugList list = f.debug_list();
        // Lists all four bytes whatever utf8_size is; only the first utf8_size belong to the
        // needle.
        for (usize i = 0; i < 4; ++i) list.entry(e.bytes[i]);
        return list.finish();
    }
};

Result Impl<text::CharSearcher, Debug>::fmt(const text::CharSearcher& s, Formatter& f) {
    return f.debug_struct("CharSearcher")
        .field("haystack", s.haystack)
        .field("finger", s.finger)
        .field("finger_back", s.finger_back)
        .field("needle", s.needle)
        .field("utf8_size", s.utf8_size)
        .field("utf8_encoded", EncodedBytes{s.utf8_encoded})
        .finish();
}

Result Impl<text::CharSliceEq, Debug>::fmt(const text::CharSliceEq& s, Formatter& f) {
    DebugList list = f.debug_list();
    for (const char32_t& c : s.chars) list.entry(c);
    return list.finish();
}

}  // namespace quon::fmt
