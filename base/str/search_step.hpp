// `SearchStep`: one step of a step-wise search over a haystack, and the byte
// range a match search reports.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/panic/location.hpp"
#include "base/str/slice_error.hpp"
#include "base/str/str.hpp"

namespace quon::text {

// A byte range [start, end) of the haystack; both ends are character
// boundaries. A match holds the positions only, not the text: `text` cuts
// the matched text out of the haystack it was found in. (`match_indices`
// yields matches; `matches` yields the matched texts themselves.)
struct Match {
    usize start;
    usize end;

    // haystack[start..end]; a haystack this range does not fit panics with
    // the slicing message, at the caller's position.
    str text(str haystack, Location loc = Location::caller()) const {
        check_slice(haystack, start, end, loc);
        return haystack.slice_unchecked(start, end);
    }

    friend constexpr bool operator==(Match, Match) = default;
};

// Steps cover the haystack in order without gaps: each `Match` or `Reject`
// starts where the previous step ended; `Done` comes once everything is covered.
struct SearchStep {
    enum class Kind : u8 { Match, Reject, Done };
    Kind kind;
    usize start;  // unused for Done
    usize end;

    static constexpr SearchStep match(usize a, usize b) { return {Kind::Match, a, b}; }
    static constexpr SearchStep reject(usize a, usize b) { return {Kind::Reject, a, b}; }
    static constexpr SearchStep done() { return {Kind::Done, 0, 0}; }

    friend constexpr bool operator==(const SearchStep& a, const SearchStep& b) {
        return a.kind == b.kind && (a.kind == Kind::Done || (a.start == b.start && a.end == b.end));
    }
};

}  // namespace quon::text

namespace quon::fmt {

// `Match(a, b)`, `Reject(a, b)` or `Done`.
template <>
struct Impl<text::SearchStep, Debug> {
    static Result fmt(const text::SearchStep& s, Formatter& f);
};
template <>
struct Impl<text::Match, Debug> {
    static Result fmt(const text::Match& m, Formatter& f);
};

}  // namespace quon::fmt
