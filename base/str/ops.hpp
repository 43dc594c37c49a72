// The search operations on `str`, for any needle of pattern.hpp (a text, a
// character, a set of characters or a character predicate):
//
//   contains, find, rfind, starts_with, ends_with
//   split, rsplit, splitn, rsplitn, split_terminator, rsplit_terminator,
//   matches, rmatches, match_indices, lines, lines_any, split_whitespace,
//   split_ascii_whitespace
//   trim, trim_start, trim_end (White_Space), trim_matches,
//   trim_start_matches, trim_end_matches, strip_prefix, strip_suffix
//   slice, slice_inclusive, slice_from, slice_to (checked, panicking), get
//
// Positions are byte indices; every result lies on character boundaries.
#pragma once

#include "base/chars/predicates.hpp"
#include "base/core/types.hpp"
#include "base/option/option.hpp"
#include "base/panic/location.hpp"
#include "base/str/pattern.hpp"
#include "base/str/slice_error.hpp"
#include "base/str/split.hpp"
#include "base/str/str.hpp"

namespace quon::text {

// Byte index of the first match, or none.
template <Pattern P>
Option<usize> find(str haystack, const P& needle) {
    auto s = into_searcher(haystack, needle);
    Option<Match> m = s.next_match();
    if (m.is_none()) return None;
    return Some(m.value().start);
}

// Byte index of the start of the last match, or none.
template <Pattern P>
Option<usize> rfind(str haystack, const P& needle) {
    auto s = into_searcher(haystack, needle);
    Option<Match> m = s.next_match_back();
    if (m.is_none()) return None;
    return Some(m.value().start);
}

// Whether the needle occurs; the empty text occurs in every haystack.
template <Pattern P>
bool contains(str haystack, const P& needle) {
    auto s = into_searcher(haystack, needle);
    return s.next_match().is_some();
}

template <Pattern P>
bool starts_with(str haystack, const P& needle) {
    return is_prefix_of(needle, haystack);
}
template <Pattern P>
bool ends_with(str haystack, const P& needle) {
    return is_suffix_of(needle, haystack);
}

template <Pattern P>
Split<P> split(str haystack, const P& needle) {
    return Split<P>(haystack, needle);
}
template <Pattern P>
RSplit<P> rsplit(str haystack, const P& needle) {
    return RSplit<P>(haystack, needle);
}
template <Pattern P>
SplitN<P> splitn(str haystack, usize count, const P& needle) {
    return SplitN<P>(haystack, needle, count);
}
template <Pattern P>
RSplitN<P> rsplitn(str haystack, usize count, const P& needle) {
    return RSplitN<P>(haystack, needle, count);
}
template <Pattern P>
SplitTerminator<P> split_terminator(str haystack, const P& needle) {
    return SplitTerminator<P>(haystack, needle);
}
template <Pattern P>
RSplitTerminator<P> rsplit_terminator(str haystack, const P& needle) {
    return RSplitTerminator<P>(haystack, needle);
}
template <Pattern P>
Matches<P> matches(str haystack, const P& needle) {
    return Matches<P>(haystack, needle);
}
template <Pattern P>
RMatches<P> rmatches(str haystack, const P& needle) {
    return RMatches<P>(haystack, needle);
}
template <Pattern P>
MatchIndices<P> match_indices(str haystack, const P& needle) {
    return MatchIndices<P>(haystack, needle);
}
inline Lines lines(str haystack) { return Lines(haystack); }
inline LinesAny lines_any(str haystack) { return LinesAny(haystack); }
inline SplitWhitespace split_whitespace(str haystack) { return SplitWhitespace(haystack); }
inline SplitAsciiWhitespace split_ascii_whitespace(str haystack) { return SplitAsciiWhitespace(haystack); }

// Removes every leading match of the needle (for a text needle: repeated
// non-overlapping occurrences at the start).
template <Pattern P>
str trim_start_matches(str haystack, const P& needle) {
    auto s = into_searcher(haystack, needle);
    usize i = haystack.len();
    for (;;) {
        const SearchStep step = s.next();
        if (step.kind == SearchStep::Kind::Match && step.start != step.end) continue;
        if (step.kind != SearchStep::Kind::Done) i = step.start;
        break;
    }
    return haystack.slice_unchecked(i, haystack.len());
}

// Removes every trailing match of the needle.
template <Pattern P>
str trim_end_matches(str haystack, const P& needle) {
    auto s = into_searcher(haystack, needle);
    usize j = 0;
    for (;;) {
        const SearchStep step = s.next_back();
        if (step.kind == SearchStep::Kind::Match && step.start != step.end) continue;
        if (step.kind != SearchStep::Kind::Done) j = step.end;
        break;
    }
    return haystack.slice_unchecked(0, j);
}

// Removes leading and trailing matches of a character needle (a character,
// a set or a predicate).
template <Pattern P>
str trim_matches(str haystack, const P& needle) {
    return trim_end_matches(trim_start_matches(haystack, needle), needle);
}

// Without leading / trailing / surrounding White_Space.
inline str trim_start(str s) { return trim_start_matches(s, detail::IsWhitespace{}); }
inline str trim_end(str s) { return trim_end_matches(s, detail::IsWhitespace{}); }
inline str trim(str s) { return trim_end(trim_start(s)); }

// The rest after one leading match of the needle, or none.
template <Pattern P>
Option<str> strip_prefix(str haystack, const P& needle) {
    auto s = into_searcher(haystack, needle);
    const SearchStep step = s.next();
    if (step.kind != SearchStep::Kind::Match || step.start != 0) return None;
    return Some(haystack.slice_unchecked(step.end, haystack.len()));
}

// The text before one trailing match of the needle, or none.
template <Pattern P>
Option<str> strip_suffix(str haystack, const P& needle) {
    auto s = into_searcher(haystack, needle);
    const SearchStep step = s.next_back();
    if (step.kind != SearchStep::Kind::Match || step.end != haystack.len()) return None;
    return Some(haystack.slice_unchecked(0, step.start));
}

// haystack[begin..end]; panics unless begin <= end <= length and both are
// character boundaries (see slice_error.hpp for the messages).
inline str slice(str s, usize begin, usize end, Location loc = Location::caller()) {
    check_slice(s, begin, end, loc);
    return s.slice_unchecked(begin, end);
}
// haystack[begin..=end]; an end of the largest index panics with "attempted
// to index str up to maximum usize".
inline str slice_inclusive(str s, usize begin, usize end, Location loc = Location::caller()) {
    if (end == ~usize{0}) [[unlikely]]
        str_index_overflow_fail(loc);
    return slice(s, begin, end + 1, loc);
}
inline str slice_from(str s, usize begin, Location loc = Location::caller()) {
    return slice(s, begin, s.len(), loc);
}
inline str slice_to(str s, usize end, Location loc = Location::caller()) { return slice(s, 0, end, loc); }

// haystack[begin..end] when that is a valid range on character boundaries.
inline Option<str> get(str s, usize begin, usize end) {
    auto boundary = [s](usize i) {
        return i == 0 || i == s.len() || (i < s.len() && (s.bytes()[i] & 0xC0) != 0x80);
    };
    if (begin > end || end > s.len() || !boundary(begin) || !boundary(end)) return None;
    return Some(s.slice_unchecked(begin, end));
}

}  // namespace quon::text
