// `replace` and `replacen`: a new `String` with the matches of a needle
// (any needle of base/str/pattern.hpp) replaced by a text. Matches are found
// left to right and do not overlap; the empty needle matches at every
// character boundary.
#pragma once

#include "base/core/types.hpp"
#include "base/str/pattern.hpp"
#include "base/str/str.hpp"
#include "heap/string/string.hpp"

namespace quon::text {

// Every match of `from` in `s` replaced by `to`.
template <Pattern P>
String replace(str s, const P& from, str to) {
    String result;
    auto searcher = into_searcher(s, from);
    usize last_end = 0;
    for (Option<Match> m = searcher.next_match(); m.is_some(); m = searcher.next_match()) {
        result.push_str(s.slice_unchecked(last_end, m.value().start));
        result.push_str(to);
        last_end = m.value().end;
    }
    result.push_str(s.slice_unchecked(last_end, s.len()));
    return result;
}

// The first `count` matches of `from` in `s` replaced by `to`.
template <Pattern P>
String replacen(str s, const P& from, str to, usize count) {
    String result = String::with_capacity(32);
    auto searcher = into_searcher(s, from);
    usize last_end = 0;
    for (usize done = 0; done < count; ++done) {
        Option<Match> m = searcher.next_match();
        if (m.is_none()) break;
        result.push_str(s.slice_unchecked(last_end, m.value().start));
        result.push_str(to);
        last_end = m.value().end;
    }
    result.push_str(s.slice_unchecked(last_end, s.len()));
    return result;
}

}  // namespace quon::text
