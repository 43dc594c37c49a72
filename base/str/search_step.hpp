// `SearchStep`: one step of a step-wise search over a haystack, and the byte
// range a match search reports.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"

namespace quon::text {

// A byte range [start, end) of the haystack; both ends are character boundaries.
struct Match {
    usize start;
    usize end;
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
