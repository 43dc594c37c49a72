// `StrSearcher`: the searcher for a text needle. A non-empty needle is found
// with the Two-Way searcher; the empty needle matches the empty range at every
// character boundary (`EmptyNeedle`).
//
// Two ways to drive it: the match searches (`next_match`, `next_match_back`)
// and the step-wise `next` / `next_back`, which also reports the stretches
// between matches as `Reject` steps (one maximal `Reject` per gap).
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/option/option.hpp"
#include "base/str/search_step.hpp"
#include "base/str/str.hpp"
#include "base/str/two_way.hpp"

namespace quon::text {

struct EmptyNeedle {
    usize position;    // forward cursor
    usize end;         // backward cursor
    bool is_match_fw;  // the next forward step is a match
    bool is_match_bw;  // the next backward step is a match

    explicit EmptyNeedle(usize haystack_len) : position(0), end(haystack_len), is_match_fw(true), is_match_bw(true) {}

    SearchStep next(str haystack);
    SearchStep next_back(str haystack);
};

// Either searcher, chosen by whether the needle is empty.
class StrSearcherImpl {
public:
    enum class Kind : u8 { Empty, TwoWay };

    explicit StrSearcherImpl(EmptyNeedle e) : kind_(Kind::Empty), empty_(e) {}
    explicit StrSearcherImpl(TwoWaySearcher t) : kind_(Kind::TwoWay), two_way_(t) {}

    Kind kind() const { return kind_; }
    EmptyNeedle& empty() { return empty_; }
    const EmptyNeedle& empty() const { return empty_; }
    TwoWaySearcher& two_way() { return two_way_; }
    const TwoWaySearcher& two_way() const { return two_way_; }

private:
    Kind kind_;
    union {
        EmptyNeedle empty_;
        TwoWaySearcher two_way_;
    };
};

class StrSearcher {
public:
    StrSearcher(str haystack, str needle);

    str haystack() const { return haystack_; }
    str needle() const { return needle_; }
    const StrSearcherImpl& searcher() const { return searcher_; }

    Option<Match> next_match();
    Option<Match> next_match_back();
    SearchStep next();
    SearchStep next_back();

private:
    str haystack_;
    str needle_;
    StrSearcherImpl searcher_;
    // Step-wise mode of the Two-Way searcher: the end of what has been
    // reported from the front (from the back: its start), and a match found
    // but not yet reported because a `Reject` had to come first.
    usize finger_;
    usize finger_back_;
    Option<Match> pending_;
    Option<Match> pending_back_;
};

}  // namespace quon::text

namespace quon::fmt {
template <>
struct Impl<text::EmptyNeedle, Debug> {
    static Result fmt(const text::EmptyNeedle& e, Formatter& f);
};
template <>
struct Impl<text::StrSearcherImpl, Debug> {
    static Result fmt(const text::StrSearcherImpl& s, Formatter& f);
};
template <>
struct Impl<text::StrSearcher, Debug> {
    static Result fmt(const text::StrSearcher& s, Formatter& f);
};
}  // namespace quon::fmt
