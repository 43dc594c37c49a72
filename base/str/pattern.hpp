// What a search can look for, and the searcher each kind of needle gets:
//
//   str, a string literal        StrSearcher (Two-Way; the empty needle matches everywhere)
//   char32_t                     CharSearcher
//   Slice<const char32_t>        CharSliceSearcher (any character of the set)
//   a predicate bool(char32_t)   CharPredicateSearcher
//
// `into_searcher(haystack, needle)` makes the searcher; `is_prefix_of` and
// `is_suffix_of` answer without one.
#pragma once

#include "base/core/types.hpp"
#include "base/slice/slice.hpp"
#include "base/str/char_searcher.hpp"
#include "base/str/str.hpp"
#include "base/str/str_searcher.hpp"

namespace quon::text {

inline StrSearcher into_searcher(str haystack, str needle) { return StrSearcher(haystack, needle); }
template <usize N>
StrSearcher into_searcher(str haystack, const char (&needle)[N]) {
    return StrSearcher(haystack, str(needle));
}
inline CharSearcher into_searcher(str haystack, char32_t needle) { return CharSearcher(haystack, needle); }
inline CharSliceSearcher into_searcher(str haystack, Slice<const char32_t> set) {
    return CharSliceSearcher(haystack, CharSliceEq{set});
}
template <CharPredicate F>
CharPredicateSearcher<F> into_searcher(str haystack, F predicate) {
    return CharPredicateSearcher<F>(haystack, predicate);
}

template <class P>
concept Pattern = requires(str h, const P& p) { into_searcher(h, p); };

template <Pattern P>
using SearcherOf = decltype(into_searcher(str(), std::declval<const P&>()));

namespace detail {

inline bool bytes_start_with(str s, str prefix) {
    return prefix.len() <= s.len() && mem::compare(s.data(), prefix.data(), prefix.len()) == 0;
}
inline bool bytes_end_with(str s, str suffix) {
    return suffix.len() <= s.len() && mem::compare(s.data() + s.len() - suffix.len(), suffix.data(), suffix.len()) == 0;
}

}  // namespace detail

// Whether `haystack` starts with a match of `needle`.
inline bool is_prefix_of(str needle, str haystack) { return detail::bytes_start_with(haystack, needle); }
template <usize N>
bool is_prefix_of(const char (&needle)[N], str haystack) {
    return detail::bytes_start_with(haystack, str(needle));
}
template <Pattern P>
bool is_prefix_of(const P& needle, str haystack) {
    auto s = into_searcher(haystack, needle);
    const SearchStep step = s.next();
    return step.kind == SearchStep::Kind::Match && step.start == 0;
}

// Whether `haystack` ends with a match of `needle`.
inline bool is_suffix_of(str needle, str haystack) { return detail::bytes_end_with(haystack, needle); }
template <usize N>
bool is_suffix_of(const char (&needle)[N], str haystack) {
    return detail::bytes_end_with(haystack, str(needle));
}
template <Pattern P>
bool is_suffix_of(const P& needle, str haystack) {
    auto s = into_searcher(haystack, needle);
    const SearchStep step = s.next_back();
    return step.kind == SearchStep::Kind::Match && step.end == haystack.len();
}

}  // namespace quon::text
