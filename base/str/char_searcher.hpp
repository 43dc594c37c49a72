// Searchers for single characters: `CharSearcher` for one character, and the
// multi-character searchers that test each character of the haystack against
// a set (`CharSliceSearcher`) or a predicate (`CharPredicateSearcher`).
//
// `CharSearcher` looks for the last byte of the character's UTF-8 form with a
// fast byte search and then checks the bytes before it; the searchers for
// sets and predicates walk the characters one by one.
#pragma once

#include "base/core/types.hpp"
#include "base/fmt/argument.hpp"
#include "base/fmt/builders.hpp"
#include "base/fmt/num.hpp"
#include "base/str/escape.hpp"
#include "base/option/option.hpp"
#include "base/slice/slice.hpp"
#include "base/str/chars.hpp"
#include "base/str/search_step.hpp"
#include "base/str/str.hpp"

namespace quon::text {

class CharSearcher {
public:
    CharSearcher(str haystack, char32_t needle);

    Option<Match> next_match();
    Option<Match> next_match_back();
    SearchStep next();
    SearchStep next_back();

    str haystack;
    usize finger;       // forward cursor (a character boundary between calls)
    usize finger_back;  // backward cursor
    char32_t needle;
    usize utf8_size;     // 1 to 4
    u8 utf8_encoded[4];  // the needle's UTF-8 form in its first utf8_size bytes
};

// The walk shared by the set and predicate searchers: `char_eq(c)` decides
// whether character c matches.
template <class CharEq>
class MultiCharEqSearcher {
public:
    MultiCharEqSearcher(str haystack, CharEq eq) : char_eq(eq), haystack(haystack), char_indices(haystack) {}

    SearchStep next() {
        const usize before = char_indices.iter.remaining_bytes();
        Option<CharIndex> c = char_indices.next();
        if (c.is_none()) return SearchStep::done();
        const usize start = c.value().index;
        const usize end = start + (before - char_indices.iter.remaining_bytes());
        return char_eq(c.value().ch) ? SearchStep::match(start, end) : SearchStep::reject(start, end);
    }
    SearchStep next_back() {
        const usize before = char_indices.iter.remaining_bytes();
        Option<CharIndex> c = char_indices.next_back();
        if (c.is_none()) return SearchStep::done();
        const usize start = c.value().index;
        const usize end = start + (before - char_indices.iter.remaining_bytes());
        return char_eq(c.value().ch) ? SearchStep::match(start, end) : SearchStep::reject(start, end);
    }
    // The match searches walk the bytes themselves: an ASCII byte is its own
    // character, so only the other characters are decoded.
    Option<Match> next_match() {
        const u8* const base = haystack.bytes();
        const u8* p = base + char_indices.front_offset;
        const u8* const end = p + char_indices.iter.remaining_bytes();
        while (p < end) {
            const u8* const start = p;
            const char32_t c = *p < 0x80 ? char32_t{*p++} : detail::next_code_point(p);
            if (char_eq(c)) {
                resume(base, p, end);
                return Some(Match{static_cast<usize>(start - base), static_cast<usize>(p - base)});
            }
        }
        resume(base, end, end);
        return None;
    }
    Option<Match> next_match_back() {
        const u8* const base = haystack.bytes();
        const u8* const front = base + char_indices.front_offset;
        const u8* e = front + char_indices.iter.remaining_bytes();
        while (e > front) {
            const u8* const stop = e;
            const char32_t c = e[-1] < 0x80 ? char32_t{*--e} : detail::next_code_point_reverse(e);
            if (char_eq(c)) {
                resume(base, front, e);
                return Some(Match{static_cast<usize>(e - base), static_cast<usize>(stop - base)});
            }
        }
        resume(base, front, front);
        return None;
    }
    // The next character that does not match, forwards / backwards.
    Option<Match> next_reject() {
        for (;;) {
            const SearchStep s = next();
            if (s.kind == SearchStep::Kind::Reject) return Some(Match{s.start, s.end});
            if (s.kind == SearchStep::Kind::Done) return None;
        }
    }
    Option<Match> next_reject_back() {
        for (;;) {
            const SearchStep s = next_back();
            if (s.kind == SearchStep::Kind::Reject) return Some(Match{s.start, s.end});
            if (s.kind == SearchStep::Kind::Done) return None;
        }
    }

    CharEq char_eq;
    str haystack;
    CharIndices char_indices;

private:
    // The characters still to search are [from, to) of the haystack at `base`.
    void resume(const u8* base, const u8* from, const u8* to) {
        char_indices = CharIndices(static_cast<usize>(from - base),
                                   Chars(str::from_utf8_unchecked(from, static_cast<usize>(to - from))));
    }
};

// A character matches when it is one of a set.
struct CharSliceEq {
    Slice<const char32_t> chars;
    bool operator()(char32_t c) const {
        for (char32_t x : chars)
            if (x == c) return true;
        return false;
    }
};

template <class F>
concept CharPredicate = requires(const F& f, char32_t c) {
    { f(c) } -> std::convertible_to<bool>;
};

class CharSliceSearcher : public MultiCharEqSearcher<CharSliceEq> {
public:
    using MultiCharEqSearcher<CharSliceEq>::MultiCharEqSearcher;
};
template <CharPredicate F>
class CharPredicateSearcher : public MultiCharEqSearcher<F> {
public:
    using MultiCharEqSearcher<F>::MultiCharEqSearcher;
};

}  // namespace quon::text

namespace quon::fmt {
template <>
struct Impl<text::CharSearcher, Debug> {
    static Result fmt(const text::CharSearcher& s, Formatter& f);
};
template <>
struct Impl<text::CharSliceEq, Debug> {
    static Result fmt(const text::CharSliceEq& s, Formatter& f);
};
// A predicate has no Debug form of its own; it shows as "<predicate>".
template <class CharEq>
struct Impl<text::MultiCharEqSearcher<CharEq>, Debug> {
    static Result fmt(const text::MultiCharEqSearcher<CharEq>& s, Formatter& f) {
        DebugStruct d = f.debug_struct("MultiCharEqSearcher");
        if constexpr (Implements<CharEq, Debug>)
            d.field("char_eq", s.char_eq);
        else
            d.field("char_eq", str("<predicate>"));
        return d.field("haystack", s.haystack).field("char_indices", s.char_indices).finish();
    }
};
template <>
struct Impl<text::CharSliceSearcher, Debug> {
    static Result fmt(const text::CharSliceSearcher& s, Formatter& f) {
        return f.debug_tuple("CharSliceSearcher")
            .field(static_cast<const text::MultiCharEqSearcher<text::CharSliceEq>&>(s))
            .finish();
    }
};
template <class F>
struct Impl<text::CharPredicateSearcher<F>, Debug> {
    static Result fmt(const text::CharPredicateSearcher<F>& s, Formatter& f) {
        return f.debug_tuple("CharPredicateSearcher").field(static_cast<const text::MultiCharEqSearcher<F>&>(s)).finish();
    }
};
}  // namespace quon::fmt
