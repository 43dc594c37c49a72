// The splitting iterators of `str`: pieces between the matches of a needle
// (`Split`, `RSplit`, `SplitTerminator`, `RSplitTerminator`, `SplitN`,
// `RSplitN`), the matches themselves (`Matches`, `RMatches`,
// `MatchIndices`), lines (`Lines`, `LinesAny`) and words (`SplitWhitespace`,
// `SplitAsciiWhitespace`). Each yields views into the haystack; none
// allocates.
#pragma once

#include "base/chars/predicates.hpp"
#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/basic_impls.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "base/str/escape.hpp"
#include "base/option/option.hpp"
#include "base/str/iterable.hpp"
#include "base/str/pattern.hpp"
#include "base/str/str.hpp"

namespace quon::text {

// The shared state: the range still to split and the searcher over it.
template <class Searcher>
struct SplitInternal {
    // Both ends are byte offsets into the whole haystack, like the matches. A match taken from the
    // front moves `start` up, one taken from the back moves `end` down, so the two directions eat
    // into one range and can be mixed.
    usize start;  // the unsplit range is haystack[start..end]
    usize end;
    Searcher matcher;
    // False only for the terminator splitters, and only until the first `next_back`, which sets it
    // for good.
    bool allow_trailing_empty;  // whether a final empty piece is yielded
    // Set once the last remaining range has been handed out, so that it can't be yielded a second
    // time from either direction.
    bool finished;

    // The searcher must have been built over this same `haystack`: only the length is taken from
    // it here, and the pieces are later cut from the searcher's own view.
    SplitInternal(str haystack, Searcher s, bool allow_trailing)
        : start(0), end(haystack.len()), matcher(s), allow_trailing_empty(allow_trailing), finished(false) {}

    str haystack() const { return matcher_haystack(); }

    // The last piece, haystack[start..end], unless it is an empty trailing one
    // that is not wanted.
    Option<str> get_end() {
        // With "a;" and no trailing piece wanted, the first match leaves start = end = 2, so
        // nothing is yielded. `finished` then stays false, but further calls find no match and end
        // here again.
        if (!finished && (allow_trailing_empty || end > start)) {
            finished = true;
            return Some(piece(start, end));
        }
        return None;
    }

    // For "a,b" the match 1..2 gives the piece 0..1 and moves `start` to 2; the next search finds
    // nothing, and `get_end` yields 2..3. The piece has to be cut before `start` moves past the
    // match.
    Option<str> next() {
        if (finished) return None;
        Option<Match> m = matcher.next_match();
        if (m.is_some()) {
            const str p = piece(start, m.value().start);
            start = m.value().end;
            return Some(p);
        }
        return get_end();
    }

    // Mirrors `next`: the piece lies after the match, from its end to `end`, and `end` then drops
    // to the start of the match.
    Option<str> next_back() {
        if (finished) return None;
        if (!allow_trailing_empty) {
            // A trailing empty piece is skipped once, then splitting goes on.
            allow_trailing_empty = true;
            // The flag is already set, so this inner call takes the ordinary path below and
            // recursion stops at one level. For "a;b;" it gets the empty piece 4..4 and moves
            // `end` to 3; the code then goes on to the match 1..2 and returns "b".
            Option<str> last = next_back();
            if (last.is_some() && !last.value().is_empty()) return last;
            // An empty haystack ends here: the inner call found no match and yielded the whole
            // empty range, which is dropped, leaving no pieces.
            if (finished) return None;
        }
        Option<Match> m = matcher.next_match_back();
        if (m.is_some()) {
            const str p = piece(m.value().end, end);
            end = m.value().start;
            return Some(p);
        }
        // The range left over is yielded even when empty, since it is now the first piece and not
        // a trailing one: ",a" gives "a" and then "".
        finished = true;
        return Some(piece(start, end));
    }

    // What is left, for SplitN's last piece.
    Option<str> remainder() {
        if (finished) return None;
        finished = true;
        return Some(piece(start, end));
    }

private:
    str matcher_haystack() const { return matcher.haystack_view(); }
    // Nothing is checked here: the cut is valid UTF-8 only because matches begin and end on
    // character boundaries. The piece borrows the haystack's bytes, which must outlive it.
    str piece(usize a, usize b) const { return str::from_utf8_unchecked(haystack_bytes() + a, b - a); }
    const u8* haystack_bytes() const { return matcher.haystack_view().bytes(); }
};

// Adapts the searchers to the one question SplitInternal asks of all of them.
template <class S>
struct Matcher : S {
    explicit Matcher(S s) : S(s) {}
    str haystack_view() const {
        // Some searchers offer `haystack()` as a method, as `StrSearcher` does, others as a data
        // member. The test must be `if constexpr`, because the branch not taken would fail to
        // compile for that searcher.
        if constexpr (requires(const S& x) { x.haystack(); })
            return S::haystack();
        else
            return S::haystack;
    }
};

// Names the state for a needle type; `into_searcher` has to return a `SearcherOf<P>` for the
// constructors below to build it.
template <Pattern P>
using SplitState = SplitInternal<Matcher<SearcherOf<P>>>;

// Keeps empty pieces, at the end too: "a," gives "a" and "". An empty text needle matches at every
// boundary, so "ab" gives "", "a", "b" and "".
template <Pattern P>
class Split : public Iterable<Split<P>, str> {
public:
    Split(str haystack, const P& needle) : inner(haystack, Matcher(into_searcher(haystack, needle)), true) {}
    Option<str> next() { return inner.next(); }
    Option<str> next_back() { return inner.next_back(); }
    SplitState<P> inner;
};

// Searches from the back, which isn't always `Split` in reverse order when matches can overlap:
// for "aaa" and the needle "aa", `Split` gives "" then "a" (match 0..2), and this also gives ""
// then "a" (match 1..3).
template <Pattern P>
class RSplit : public Iterable<RSplit<P>, str> {
public:
    RSplit(str haystack, const P& needle) : inner(haystack, Matcher(into_searcher(haystack, needle)), true) {}
    Option<str> next() { return inner.next_back(); }
    SplitState<P> inner;
};

// Treats the needle as an ending, not a separator, and drops just one final empty piece: ";;"
// gives "" and "", where `Split` gives three.
template <Pattern P>
class SplitTerminator : public Iterable<SplitTerminator<P>, str> {
public:
    SplitTerminator(str haystack, const P& needle)
        : inner(haystack, Matcher(into_searcher(haystack, needle)), false) {}
    Option<str> next() { return inner.next(); }
    Option<str> next_back() { return inner.next_back(); }
    SplitState<P> inner;
};

// The pieces from the back; the empty one after a final needle is skipped on the first call, so
// "a;b;" gives "b" and then "a".
template <Pattern P>
class RSplitTerminator : public Iterable<RSplitTerminator<P>, str> {
public:
    RSplitTerminator(str haystack, const P& needle)
        : inner(haystack, Matcher(into_searcher(haystack, needle)), false) {}
    Option<str> next() { return inner.next_back(); }
    SplitState<P> inner;
};

// At most `count` pieces; the last holds the rest of the text unsplit.
template <Pattern P>
class SplitN : public Iterable<SplitN<P>, str> {
public:
    SplitN(str haystack, const P& needle, usize n)
        : inner(haystack, Matcher(into_searcher(haystack, needle)), true), count(n) {}
    Option<str> next() {
        if (count == 0) return None;
        // The last allowed piece skips the search and takes all that is left. "a,b,c" with a count
        // of 2 gives "a" and "b,c"; a count of 1 gives the whole text, and 0 gives nothing.
        if (--count == 0) return inner.remainder();
        return inner.next();
    }
    SplitState<P> inner;
    usize count;
};

template <Pattern P>
class RSplitN : public Iterable<RSplitN<P>, str> {
public:
    RSplitN(str haystack, const P& needle, usize n)
        : inner(haystack, Matcher(into_searcher(haystack, needle)), true), count(n) {}
    Option<str> next() {
        if (count == 0) return None;
        // Here the rest is the front of the text: "a,b,c" with a count of 2 gives "c" and then
        // "a,b".
        if (--count == 0) return inner.remainder();
        return inner.next_back();
    }
    SplitState<P> inner;
    usize count;
};

// The matched pieces themselves, forwards.
template <Pattern P>
class Matches : public Iterable<Matches<P>, str> {
public:
    Matches(str haystack, const P& needle) : haystack_(haystack), searcher_(into_searcher(haystack, needle)) {}
    Option<str> next() {
        Option<Match> m = searcher_.next_match();
        if (m.is_none()) return None;
        return Some(haystack_.slice_unchecked(m.value().start, m.value().end));
    }
    // Shares the searcher's cursors with `next`, so a match reported from one end isn't reported
    // again from the other.
    Option<str> next_back() {
        Option<Match> m = searcher_.next_match_back();
        if (m.is_none()) return None;
        return Some(haystack_.slice_unchecked(m.value().start, m.value().end));
    }

    // Lets the Debug impls below show the searcher, which is private.
    const SearcherOf<P>& searcher() const { return searcher_; }

private:
    str haystack_;
    SearcherOf<P> searcher_;
};

template <Pattern P>
class RMatches : public Iterable<RMatches<P>, str> {
public:
    RMatches(str haystack, const P& needle) : inner_(haystack, needle) {}
    Option<str> next() { return inner_.next_back(); }
    const Matches<P>& inner() const { return inner_; }

private:
    Matches<P> inner_;
};

// The byte ranges of the matches, forwards; `m.text(haystack)` gives the
// text of a match `m`.
template <Pattern P>
class MatchIndices : public Iterable<MatchIndices<P>, Match> {
public:
    MatchIndices(str haystack, const P& needle) : searcher_(into_searcher(haystack, needle)) {}
    Option<Match> next() { return searcher_.next_match(); }
    Option<Match> next_back() { return searcher_.next_match_back(); }
    const SearcherOf<P>& searcher() const { return searcher_; }

private:
    SearcherOf<P> searcher_;
};

// Lines ending in "\n" or "\r\n" (the ending is not part of the line); a
// final line without an ending counts, a final empty one does not.
class Lines : public Iterable<Lines, str> {
public:
    explicit Lines(str haystack) : inner(haystack, '\n') {}
    Option<str> next() { return strip_cr(inner.next()); }
    Option<str> next_back() { return strip_cr(inner.next_back()); }
    SplitTerminator<char32_t> inner;

private:
    static Option<str> strip_cr(Option<str> line) {
        if (line.is_none()) return None;
        str l = line.value();
        // The length test keeps an empty line from reading the byte before its start. Just one
        // '\r' goes, so "a\r\r\n" gives "a\r"; being a single-byte character, it can be cut off
        // without splitting another.
        if (l.len() > 0 && l.data()[l.len() - 1] == '\r') l = l.slice_unchecked(0, l.len() - 1);
        return Some(l);
    }
};

// The same lines; kept under its older name.
class LinesAny : public Iterable<LinesAny, str> {
public:
    explicit LinesAny(str haystack) : inner(haystack) {}
    Option<str> next() { return inner.next(); }
    Option<str> next_back() { return inner.next_back(); }
    Lines inner;
};

namespace detail {
// White space below 0x80 is TAB..CR and the space, all at most 0x20.
struct IsWhitespace {
    static constexpr u8 SIGNED_BYTES_AT_MOST = 0x20;
    bool operator()(char32_t c) const { return chars::is_whitespace(c); }
};
struct IsAsciiWhitespace {
    static constexpr u8 SIGNED_BYTES_AT_MOST = 0x20;
    // Vertical tab (0x0B) is not accepted, though it lies under the bound above and is
    // White_Space: "a\x0Bb" is one word here and two for `IsWhitespace`.
    bool operator()(char32_t c) const { return c == ' ' || c == '\t' || c == '\n' || c == '\x0C' || c == '\r'; }
};
}  // namespace detail

// The words between runs of White_Space characters; no empty words.
class SplitWhitespace : public Iterable<SplitWhitespace, str> {
public:
    explicit SplitWhitespace(str haystack) : inner(haystack, detail::IsWhitespace{}) {}
    Option<str> next() {
        // Adjacent white space makes `Split` yield empty pieces: "  a  b " comes out as "", "",
        // "a", "", "b", "". Dropping them here treats a run as one separator and ignores white
        // space at both ends.
        for (Option<str> w = inner.next(); w.is_some(); w = inner.next())
            if (!w.value().is_empty()) return w;
        return None;
    }
    Option<str> next_back() {
        for (Option<str> w = inner.next_back(); w.is_some(); w = inner.next_back())
            if (!w.value().is_empty()) return w;
        return None;
    }
    Split<detail::IsWhitespace> inner;
};

// The words between runs of ASCII white space (space, tab, LF, FF, CR).
class SplitAsciiWhitespace : public Iterable<SplitAsciiWhitespace, str> {
public:
    explicit SplitAsciiWhitespace(str haystack) : inner(haystack, detail::IsAsciiWhitespace{}) {}
    Option<str> next() {
        for (Option<str> w = inner.next(); w.is_some(); w = inner.next())
            if (!w.value().is_empty()) return w;
        return None;
    }
    Option<str> next_back() {
        for (Option<str> w = inner.next_back(); w.is_some(); w = inner.next_back())
            if (!w.value().is_empty()) return w;
        return None;
    }
    Split<detail::IsAsciiWhitespace> inner;
};

}  // namespace quon::text

namespace quon::fmt {

// Passes straight to the wrapped searcher's own output, so the adapter doesn't show up in it.
template <class S>
struct Impl<text::Matcher<S>, Debug> {
    static Result fmt(const text::Matcher<S>& m, Formatter& f) { return Impl<S, Debug>::fmt(m, f); }
};
template <class S>
struct Impl<text::SplitInternal<S>, Debug> {
    static Result fmt(const text::SplitInternal<S>& s, Formatter& f) {
        return f.debug_struct("SplitInternal")
            .field("start", s.start)
            .field("end", s.end)
            .field("matcher", s.matcher)
            .field("allow_trailing_empty", s.allow_trailing_empty)
            .field("finished", s.finished)
            .finish();
    }
};
template <class P>
struct Impl<text::Split<P>, Debug> {
    static Result fmt(const text::Split<P>& s, Formatter& f) { return f.debug_tuple("Split").field(s.inner).finish(); }
};
template <class P>
struct Impl<text::SplitTerminator<P>, Debug> {
    static Result fmt(const text::SplitTerminator<P>& s, Formatter& f) {
        return f.debug_tuple("SplitTerminator").field(s.inner).finish();
    }
};
template <class P>
struct Impl<text::RSplit<P>, Debug> {
    static Result fmt(const text::RSplit<P>& s, Formatter& f) { return f.debug_tuple("RSplit").field(s.inner).finish(); }
};
template <class P>
struct Impl<text::RSplitTerminator<P>, Debug> {
    static Result fmt(const text::RSplitTerminator<P>& s, Formatter& f) {
        return f.debug_tuple("RSplitTerminator").field(s.inner).finish();
    }
};
// The bounded splitters show the pieces still allowed beside the state.
template <class P>
struct Impl<text::SplitN<P>, Debug> {
    static Result fmt(const text::SplitN<P>& s, Formatter& f) {
        return f.debug_struct("SplitN").field("iter", s.inner).field("count", s.count).finish();
    }
};
template <class P>
struct Impl<text::RSplitN<P>, Debug> {
    static Result fmt(const text::RSplitN<P>& s, Formatter& f) {
        return f.debug_struct("RSplitN").field("iter", s.inner).field("count", s.count).finish();
    }
};
template <class P>
struct Impl<text::Matches<P>, Debug> {
    static Result fmt(const text::Matches<P>& m, Formatter& f) {
        return f.debug_tuple("Matches").field(m.searcher()).finish();
    }
};
// Reaches through the inner `Matches` to its searcher, so the output has the same shape as that of
// `Matches`, under its own name.
template <class P>
struct Impl<text::RMatches<P>, Debug> {
    static Result fmt(const text::RMatches<P>& m, Formatter& f) {
        return f.debug_tuple("RMatches").field(m.inner().searcher()).finish();
    }
};
template <class P>
struct Impl<text::MatchIndices<P>, Debug> {
    static Result fmt(const text::MatchIndices<P>& m, Formatter& f) {
        return f.debug_tuple("MatchIndices").field(m.searcher()).finish();
    }
};
template <>
struct Impl<text::Lines, Debug> {
    static Result fmt(const text::Lines& l, Formatter& f) { return f.debug_tuple("Lines").field(l.inner).finish(); }
};
// The wrappers nest in the output: `LinesAny` holds `Lines`, which holds `SplitTerminator`, which
// holds the `SplitInternal` state.
template <>
struct Impl<text::LinesAny, Debug> {
    static Result fmt(const text::LinesAny& l, Formatter& f) {
        return f.debug_tuple("LinesAny").field(l.inner).finish();
    }
};
template <>
struct Impl<text::SplitWhitespace, Debug> {
    static Result fmt(const text::SplitWhitespace& s, Formatter& f) {
        return f.debug_struct("SplitWhitespace").field("inner", s.inner).finish();
    }
};
template <>
struct Impl<text::SplitAsciiWhitespace, Debug> {
    static Result fmt(const text::SplitAsciiWhitespace& s, Formatter& f) {
        return f.debug_struct("SplitAsciiWhitespace").field("inner", s.inner).finish();
    }
};

}  // namespace quon::fmt
